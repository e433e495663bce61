#pragma once

#include <JuceHeader.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

/** Makes file modes hold for the calling thread, for the life of the object, as they do for a
    user: root's capabilities to read, search and write whatever the modes say (CAP_DAC_OVERRIDE,
    CAP_DAC_READ_SEARCH) leave its effective set, and come back afterwards. Linux keeps
    capabilities per thread, so only this thread loses them; what is tested must run on it.

    holds() says whether it worked (a process without those capabilities has nothing to lose): a
    test of what an unreadable file does skips when a file without permissions can still be read,
    rather than pass without having tried. */
class KRFileModesHold
{
public:
    KRFileModesHold()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;

        if (::syscall(SYS_capget, &header, saved) != 0)
            return;

        __user_cap_data_struct lowered[2] = {saved[0], saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        isLowered = ::syscall(SYS_capset, &header, lowered) == 0;
    }

    ~KRFileModesHold()
    {
        if (isLowered)
            ::syscall(SYS_capset, &header, saved);
    }

    /** Whether a file without permissions cannot be opened now; tries one in folder. */
    bool holds(const juce::File& folder) const
    {
        const auto probe = folder.getNonexistentChildFile("modes-probe", "", false);

        if (!probe.replaceWithText("x") || ::chmod(probe.getFullPathName().toRawUTF8(), 0) != 0)
            return false;

        const auto descriptor = ::open(probe.getFullPathName().toRawUTF8(), O_RDONLY);

        if (descriptor >= 0)
            ::close(descriptor);

        probe.deleteFile();
        return descriptor < 0;
    }

private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
    bool isLowered = false;

    JUCE_DECLARE_NON_COPYABLE(KRFileModesHold)
};
