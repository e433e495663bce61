#include "core/KRRegularFileInputStream.h"

#include "core/KRThreadPool.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
/** The most one call to the system reads: one request of a network share, answered on its own. */
constexpr int pieceSize = 1 << 16;

KRRegularFileInputStream::Identity identityFrom(const struct stat& info)
{
    return {(juce::uint64)info.st_dev, (juce::uint64)info.st_ino, (juce::int64)info.st_size,
            (juce::int64)info.st_mtim.tv_sec * 1000000000 + (juce::int64)info.st_mtim.tv_nsec};
}
} // namespace

bool KRRegularFileInputStream::Identity::operator==(const Identity& other) const noexcept
{
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNanoseconds == other.modifiedNanoseconds;
}

std::optional<KRRegularFileInputStream::Identity> KRRegularFileInputStream::identityOf(const juce::File& file)
{
    struct stat info;
    const auto path = file.getFullPathName();
    const auto looked = path.isNotEmpty() && ::stat(path.toRawUTF8(), &info) == 0;
    KRThreadPool::jobIsMoving();

    if (!looked || !S_ISREG(info.st_mode))
        return std::nullopt;

    return identityFrom(info);
}

KRRegularFileInputStream::KRRegularFileInputStream(const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info;

    // Looked at before it is opened: opening a device may already do something. Each answer of
    // the file system, a failure's too, tells a pool's job reading here that it moves, not stuck.
    const auto looked = path.isNotEmpty() && ::stat(path.toRawUTF8(), &info) == 0;
    const auto lookedError = errno;
    KRThreadPool::jobIsMoving();

    if (!looked)
    {
        status = path.isEmpty() || lookedError == ENOENT || lookedError == ENOTDIR ? Status::missing
                                                                                   : Status::failed;
        return;
    }

    if (!S_ISREG(info.st_mode))
    {
        status = Status::notRegular;
        return;
    }

    do
        descriptor = ::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);

    const auto openedError = errno;
    KRThreadPool::jobIsMoving();

    if (descriptor < 0)
    {
        status = openedError == ENOENT ? Status::missing : Status::failed;
        return;
    }

    // What was opened decides, whatever the name stood for a moment before.
    const auto lookedAgain = ::fstat(descriptor, &info) == 0;
    KRThreadPool::jobIsMoving();

    if (!lookedAgain || !S_ISREG(info.st_mode))
    {
        status = Status::notRegular;
        closeDescriptor();
        return;
    }

    // A regular file: reads go on as usual.
    const auto flags = ::fcntl(descriptor, F_GETFL);

    if (flags == -1 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1)
    {
        closeDescriptor();
        return;
    }

    totalLength = (juce::int64)info.st_size;
    status = Status::opened;
}

KRRegularFileInputStream::~KRRegularFileInputStream()
{
    closeDescriptor();
}

void KRRegularFileInputStream::closeDescriptor()
{
    if (descriptor >= 0)
    {
        ::close(std::exchange(descriptor, -1));
        KRThreadPool::jobIsMoving();
    }
}

juce::int64 KRRegularFileInputStream::getTotalLength()
{
    return totalLength;
}

bool KRRegularFileInputStream::isExhausted()
{
    return position >= totalLength;
}

int KRRegularFileInputStream::read(void* destBuffer, int maxBytesToRead)
{
    if (status != Status::opened || maxBytesToRead <= 0)
        return status == Status::opened ? 0 : -1;

    // In pieces, each of which a share answers on its own, and after each the job reading tells
    // its pool that it moves: megabytes from a share that answers slowly are read slowly, never
    // taken for a read stuck on one that stopped answering.
    auto* dest = static_cast<char*>(destBuffer);
    auto total = 0;

    while (total < maxBytesToRead)
    {
        const auto piece = std::min(maxBytesToRead - total, pieceSize);
        ssize_t numRead;

        do
            numRead = ::read(descriptor, dest + total, (size_t)piece);
        while (numRead < 0 && errno == EINTR);

        KRThreadPool::jobIsMoving();

        if (numRead < 0)
        {
            status = Status::failed;
            return -1;
        }

        total += (int)numRead;
        position += numRead;

        // Less than asked for: the end of the file.
        if (numRead < piece)
            break;
    }

    return total;
}

juce::int64 KRRegularFileInputStream::getPosition()
{
    return position;
}

bool KRRegularFileInputStream::setPosition(juce::int64 newPosition)
{
    if (status != Status::opened || ::lseek(descriptor, (off_t)newPosition, SEEK_SET) < 0)
        return false;

    position = newPosition;
    return true;
}
