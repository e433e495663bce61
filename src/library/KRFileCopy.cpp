#include "library/KRFileCopy.h"

#include "core/KRFileDescriptor.h"
#include "core/KRFileReplacement.h"
#include "core/KRRegularFileInputStream.h"
#include "core/KRThreadPool.h"

#include <cerrno>
#include <fcntl.h>

KRFileCopy::Found KRFileCopy::lookAt(const KRFileDescriptor& folder, const juce::String& name,
                                     const juce::File& source, EntryId& there)
{
    struct stat info, own;

    if (!folder.lookAt(name.toRawUTF8(), info, AT_SYMLINK_NOFOLLOW))
        return errno == ENOENT ? Found::nothing : Found::notLookedAt;

    there = idOf(info);
    const auto sourcePath = source.getFullPathName().toRawUTF8();
    const auto paths = KRFileDescriptor::workingFolder();

    if ((paths.lookAt(sourcePath, own, AT_SYMLINK_NOFOLLOW) && idOf(own) == there) ||
        (paths.lookAt(sourcePath, own, 0) && idOf(own) == there))
        return Found::theSource;

    if (S_ISLNK(info.st_mode))
        return Found::aLink;

    if (!S_ISREG(info.st_mode))
        return Found::somethingElse;

    const auto readable = folder.openAt(name.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    return readable.isOpen() ? Found::aFile : Found::anUnreadableFile;
}

bool KRFileCopy::copyAndReplace(const juce::File& source, int folder, const juce::File& target,
                                const std::function<bool()>& stop, juce::int64 maxBytes, Failure* whyNot)
{
    Failure ignored;
    auto& why = whyNot != nullptr ? *whyNot : ignored;
    const auto fails = [&why](Failure::Kind kind, const KRFileReplacement::Failure& written = {})
    {
        why = {kind, written};
        return false;
    };

    const auto isThere = source.existsAsFile();
    KRThreadPool::jobIsMoving();

    if (!isThere)
        return fails(Failure::Kind::notRead);

    KRRegularFileInputStream in(source);

    // An opening that hung (a share gone away) may return long after the library went: then
    // nothing is created.
    if (!in.openedOk())
        return fails(Failure::Kind::notRead);

    if (stop())
        return fails(Failure::Kind::stopped);

    constexpr int chunkSize = 1 << 16;
    juce::HeapBlock<char> chunk(chunkSize);
    auto n = in.read(chunk.get(), chunkSize);

    // The temporary is made only once the first chunk has come: a read that hangs on a share that
    // stopped answering then leaves nothing behind, even when the process ends before the read
    // returns. (Most presets are one chunk.)
    if (n < 0)
        return fails(Failure::Kind::notRead);

    if (stop())
        return fails(Failure::Kind::stopped);

    // Asked again as soon as the create returns: a copy stopped while it was held writes nothing.
    KRFileReplacement replacement(folder, target, stop);
    const auto ended = [&replacement, &fails]
    {
        return fails(replacement.wasStopped() ? Failure::Kind::stopped : Failure::Kind::notWritten,
                     replacement.getFailure());
    };

    if (!replacement.openedOk())
        return ended();

    for (juce::int64 copied = 0; n != 0; n = in.read(chunk.get(), chunkSize))
    {
        copied += n;

        if (n < 0)
            return fails(Failure::Kind::notRead);

        if (copied > maxBytes)
            return fails(Failure::Kind::tooLarge);

        if (!replacement.write(chunk.get(), (size_t)n))
            return ended();

        if (stop())
            return fails(Failure::Kind::stopped);
    }

    if (stop())
        return fails(Failure::Kind::stopped);

    if (!replacement.commit(stop))
        return ended();

    why = {};
    return true;
}
