#include "core/KRFileReplacement.h"

#include "core/KRThreadPool.h"
#include "core/KRXmlFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

KRFileReplacement::KRFileReplacement(const juce::File& targetToReplace)
    : KRFileReplacement(AT_FDCWD, targetToReplace)
{
}

KRFileReplacement::KRFileReplacement(int folderDescriptor, const juce::File& targetToReplace)
    : folder(folderDescriptor), target(targetToReplace)
{
    // By its path, a link there gives the bits of the file behind it; in a folder of its own
    // nothing is followed.
    struct stat replaced;
    const auto replacesAFile = ::fstatat(folder, nameOf(target).toRawUTF8(), &replaced,
                                         folder == AT_FDCWD ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
                               S_ISREG(replaced.st_mode);
    KRThreadPool::jobIsMoving();

    // Made private, and given the replaced file's bits before a byte is written: what a private
    // file holds is never readable by others beside it. A new file is made as JUCE makes files.
    for (int attempt = 0; attempt < 10 && descriptor < 0; ++attempt)
    {
        temporary = KRXmlFile::temporaryFileFor(target);
        descriptor = ::openat(folder, nameOf(temporary).toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              replacesAFile ? 0600 : 0644);
        const auto opened = errno;
        KRThreadPool::jobIsMoving();

        if (descriptor < 0 && opened != EEXIST)
            break;
    }

    // A name found taken is someone else's: never removed.
    if (descriptor < 0)
        temporary = juce::File();

    if (descriptor < 0 || !replacesAFile)
        return;

    // The owner and group go first: changing them clears the set-user and set-group bits. A user
    // may give a file no other owner, and only a group of their own; the bits are kept anyway.
    juce::ignoreUnused(::fchown(descriptor, replaced.st_uid, replaced.st_gid));
    KRThreadPool::jobIsMoving();
    const auto modeSet = ::fchmod(descriptor, replaced.st_mode & 07777) == 0;
    KRThreadPool::jobIsMoving();

    if (!modeSet)
    {
        ::close(descriptor);
        descriptor = -1;
        ::unlinkat(folder, nameOf(temporary).toRawUTF8(), 0);
        temporary = juce::File();
    }
}

KRFileReplacement::~KRFileReplacement()
{
    if (descriptor >= 0)
        ::close(descriptor);

    if (!committed && temporary != juce::File())
        ::unlinkat(folder, nameOf(temporary).toRawUTF8(), 0);
}

bool KRFileReplacement::write(const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*>(data);

    while (descriptor >= 0 && numBytes > 0)
    {
        const auto n = ::write(descriptor, bytes, numBytes);
        const auto written = errno;
        KRThreadPool::jobIsMoving();

        if (n < 0 && written == EINTR)
            continue;

        // A full disk, or a file size limit, may take the first part and refuse the rest.
        if (n <= 0)
            return false;

        bytes += n;
        numBytes -= (size_t)n;
        numWritten += n;
    }

    return descriptor >= 0;
}

bool KRFileReplacement::commit(const std::function<bool()>& stop)
{
    if (descriptor < 0 || committed)
        return false;

    // Each of these calls may hang on a share that stopped answering; whoever asked for the stop
    // meanwhile gets no file, however late the share answers. The job moves at each answer.
    const auto stopped = [&stop]
    {
        KRThreadPool::jobIsMoving();
        return stop != nullptr && stop();
    };

    // Every byte on the disk before the new name points at them: a file system may write the
    // rename first, and a crash in between would leave an empty or partial file in place of a
    // whole one.
    struct stat written;
    auto ready = ::fsync(descriptor) == 0 && !stopped();
    ready = ready && ::fstat(descriptor, &written) == 0 && written.st_size == numWritten && !stopped();
    const auto closed = ::close(descriptor) == 0;
    descriptor = -1;

    // The last look before the rename: the temporary goes with this object.
    if (!ready || !closed || stopped())
        return false;

    const auto renamed =
        ::renameat(folder, nameOf(temporary).toRawUTF8(), folder, nameOf(target).toRawUTF8()) == 0;
    KRThreadPool::jobIsMoving();

    if (!renamed)
        return false;

    committed = true;

    // Target is replaced from here on, whatever the folder's sync says: a crash before the folder
    // reaches the disk leaves the old file, whole.
    if (folder == AT_FDCWD)
        syncFolderOf(target);
    else
        juce::ignoreUnused(::fsync(folder));

    KRThreadPool::jobIsMoving();
    return true;
}

juce::String KRFileReplacement::nameOf(const juce::File& file) const
{
    return folder == AT_FDCWD ? file.getFullPathName() : file.getFileName();
}

bool KRFileReplacement::replace(const juce::File& target, const void* data, size_t numBytes)
{
    KRFileReplacement replacement(target);
    return replacement.write(data, numBytes) && replacement.commit();
}

void KRFileReplacement::syncFolderOf(const juce::File& file)
{
    const auto opened =
        ::open(file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    KRThreadPool::jobIsMoving();

    if (opened < 0)
        return;

    juce::ignoreUnused(::fsync(opened));
    KRThreadPool::jobIsMoving();
    ::close(opened);
}
