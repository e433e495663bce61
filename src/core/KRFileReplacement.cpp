#include "core/KRFileReplacement.h"

#include "core/KRThreadPool.h"
#include "core/KRXmlFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
/** Tells the pool that the calling thread's job moves, keeping errno; passes result on. Every call
    here on the file system goes through it, whether it worked or not: between two moves a job
    waits for one call at most. */
template <typename Result> Result moved(Result result) noexcept
{
    const auto error = errno;
    KRThreadPool::jobIsMoving();
    errno = error;
    return result;
}
} // namespace

KRFileReplacement::KRFileReplacement(const juce::File& targetToReplace)
    : KRFileReplacement(AT_FDCWD, targetToReplace)
{
}

KRFileReplacement::KRFileReplacement(int folderDescriptor, const juce::File& targetToReplace,
                                     const std::function<bool()>& stop)
    : folder(folderDescriptor), target(targetToReplace)
{
    // By its path, a link there gives the bits of the file behind it; in a folder of its own
    // nothing is followed.
    struct stat replaced;
    const auto replacesAFile = moved(::fstatat(folder, nameOf(target).toRawUTF8(), &replaced,
                                               folder == AT_FDCWD ? 0 : AT_SYMLINK_NOFOLLOW)) == 0 &&
                               S_ISREG(replaced.st_mode);

    // Made private, and given the replaced file's bits before a byte is written: what a private
    // file holds is never readable by others beside it. A new file is made as JUCE makes files.
    // The name is drawn without a look at the folder; one found taken (EEXIST) is someone else's,
    // never removed, and another is drawn.
    for (int attempt = 0; attempt < 10 && descriptor < 0; ++attempt)
    {
        temporary = KRXmlFile::temporaryFileFor(target);
        descriptor = moved(::openat(folder, nameOf(temporary).toRawUTF8(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacesAFile ? 0600 : 0644));

        if (descriptor < 0)
        {
            failure = {Call::create, errno};

            if (errno != EEXIST)
                break;
        }
    }

    if (descriptor < 0)
    {
        temporary = juce::File();
        return;
    }

    failure = {};

    // A stop while the create was held: nothing is written, however late the share answered.
    if (isStopped(stop))
    {
        discard();
        return;
    }

    if (!replacesAFile)
        return;

    // The owner and group go first: changing them clears the set-user and set-group bits. A user
    // may give a file no other owner, and only a group of their own; the bits are kept anyway.
    juce::ignoreUnused(moved(::fchown(descriptor, replaced.st_uid, replaced.st_gid)));

    if (isStopped(stop))
    {
        discard();
        return;
    }

    if (moved(::fchmod(descriptor, replaced.st_mode & 07777)) != 0)
    {
        failure = {Call::chmod, errno};
        discard();
        return;
    }

    if (isStopped(stop))
        discard();
}

KRFileReplacement::~KRFileReplacement()
{
    discard();
}

void KRFileReplacement::discard()
{
    if (descriptor >= 0)
        moved(::close(std::exchange(descriptor, -1)));

    if (!committed && temporary != juce::File())
        moved(::unlinkat(folder, nameOf(temporary).toRawUTF8(), 0));

    temporary = juce::File();
}

bool KRFileReplacement::isStopped(const std::function<bool()>& stop)
{
    stopped = stopped || (stop != nullptr && stop());
    return stopped;
}

bool KRFileReplacement::write(const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*>(data);

    while (descriptor >= 0 && numBytes > 0)
    {
        const auto n = moved(::write(descriptor, bytes, numBytes));

        if (n < 0 && errno == EINTR)
            continue;

        // A full disk, or a file size limit, may take the first part and refuse the rest.
        if (n <= 0)
        {
            failure = {Call::write, n < 0 ? errno : 0};
            return false;
        }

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
    // meanwhile gets no file, however late the share answers. Every byte is on the disk before
    // the new name points at them: a file system may write the rename first, and a crash in
    // between would leave an empty or partial file in place of a whole one.
    struct stat written;
    auto ready = false;

    if (moved(::fsync(descriptor)) != 0)
    {
        failure = {Call::sync, errno};
    }
    else if (!isStopped(stop))
    {
        if (moved(::fstat(descriptor, &written)) != 0)
            failure = {Call::look, errno};
        else if (written.st_size != numWritten)
            failure = {Call::look, 0};
        else
            ready = !isStopped(stop);
    }

    // A share may say only at the close that it did not keep what was written.
    const auto closed = moved(::close(std::exchange(descriptor, -1))) == 0;

    if (!closed && ready)
        failure = {Call::close, errno};

    // The last look before the rename: the temporary goes with this object.
    if (!ready || !closed || isStopped(stop))
        return false;

    if (moved(::renameat(folder, nameOf(temporary).toRawUTF8(), folder, nameOf(target).toRawUTF8())) != 0)
    {
        failure = {Call::rename, errno};
        return false;
    }

    committed = true;

    // Target is replaced from here on, whatever the folder's sync says: a crash before the folder
    // reaches the disk leaves the old file, whole.
    if (folder == AT_FDCWD)
        syncFolderOf(target);
    else
        moved(::fsync(folder));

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
    const auto opened = moved(
        ::open(file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    if (opened < 0)
        return;

    moved(::fsync(opened));
    moved(::close(opened));
}
