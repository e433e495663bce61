/*
 * Wraps the folder calls a job makes so that, as each returns, the calling thread's pool job is
 * marked as moving, with errno kept across that notice. Ownership passes only by move: release
 * hands the descriptor out and leaves -1, and the destructor closes only a non-negative
 * descriptor.
 */
#include "core/KRFileDescriptor.h"

#include "core/KRThreadPool.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

template <typename Result> Result KRFileDescriptor::moved(Result result) noexcept
{
    // Saved before jobIsMoving, so a caller that reads errno after a failed call still sees that
    // call's error.
    const auto error = errno;
    KRThreadPool::jobIsMoving();
    errno = error;
    return result;
}

KRFileDescriptor::KRFileDescriptor(KRFileDescriptor&& other) noexcept : descriptor(other.release()) {}

KRFileDescriptor& KRFileDescriptor::operator=(KRFileDescriptor&& other) noexcept
{
    if (this != &other)
    {
        // The old descriptor goes into a temporary that closes it at the end of this block, after
        // other's is taken.
        KRFileDescriptor old(std::exchange(descriptor, other.release()));
    }

    return *this;
}

KRFileDescriptor::~KRFileDescriptor()
{
    // A close may be the call that answers late: a share flushes on it.
    if (descriptor >= 0)
        moved(::close(descriptor));
}

int KRFileDescriptor::release() noexcept
{
    return std::exchange(descriptor, none);
}

KRFileDescriptor KRFileDescriptor::openAt(const char* name, int flags) const
{
    return KRFileDescriptor(moved(::openat(descriptor, name, flags | O_CLOEXEC)));
}

bool KRFileDescriptor::lookAt(struct stat& info) const
{
    return moved(::fstat(descriptor, &info)) == 0;
}

bool KRFileDescriptor::lookAt(const char* name, struct stat& info, int flags) const
{
    return moved(::fstatat(descriptor, name, &info, flags)) == 0;
}

int KRFileDescriptor::makeFolder(const char* name) const
{
    return moved(::mkdirat(descriptor, name, 0777) == 0 ? 0 : errno);
}

ssize_t KRFileDescriptor::readLink(const char* name, char* text, size_t size) const
{
    const auto length = moved(::readlinkat(descriptor, name, text, size));
    // A length that fills the whole buffer may be cut short, so it counts as too long: with size
    // 256, a length of 256 gives -1.
    return length >= 0 && (size_t)length < size ? length : -1;
}
