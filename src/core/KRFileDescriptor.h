#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

/** An open file descriptor, or a folder's, that closes itself as it goes: moved, never copied, so
    exactly one owner closes it, once.

    The calls made through it are the ones a job makes on folders that may be on a share. Each
    tells the thread pool, as it returns, that the job running on the calling thread moves
    (KRThreadPool::jobIsMoving; nothing on a thread that is no worker of a pool): a share that
    answers every call late makes a job slow, never stuck. errno is as the call left it.
    [one thread at a time] */
class KRFileDescriptor
{
public:
    /** Holds nothing. */
    KRFileDescriptor() noexcept = default;

    /** Takes over descriptor (-1 for none), which it then closes. */
    explicit KRFileDescriptor(int descriptorToOwn) noexcept : descriptor(descriptorToOwn) {}

    KRFileDescriptor(KRFileDescriptor&& other) noexcept;
    KRFileDescriptor& operator=(KRFileDescriptor&& other) noexcept;
    ~KRFileDescriptor();

    KRFileDescriptor(const KRFileDescriptor&) = delete;
    KRFileDescriptor& operator=(const KRFileDescriptor&) = delete;

    /** The process's working folder (AT_FDCWD): the names given to its calls are paths. Never
        closed. */
    static KRFileDescriptor workingFolder() noexcept { return KRFileDescriptor(AT_FDCWD); }

    bool isOpen() const noexcept { return descriptor != none; }

    /** The descriptor, for a call that takes one; it stays this object's. */
    int get() const noexcept { return descriptor; }

    /** Gives the descriptor up to the caller, who closes it from now on; this then holds nothing. */
    int release() noexcept;

    /** Opens name in this folder (openat, close-on-exec); holds nothing when that fails. */
    KRFileDescriptor openAt(const char* name, int flags) const;

    /** What this is (fstat); false when that cannot be told. */
    bool lookAt(struct stat& info) const;

    /** What name in this folder is (fstatat, with AT_SYMLINK_NOFOLLOW or 0 as flags); false when
        that cannot be told. */
    bool lookAt(const char* name, struct stat& info, int flags) const;

    /** Makes the folder name in this folder (mkdirat, mode 0777 less the umask, as JUCE makes
        one); 0 when it did, otherwise why not (errno: EEXIST when something is there already). */
    int makeFolder(const char* name) const;

    /** What the link name in this folder holds (readlinkat), as a link's text may be: at most
        size - 1 bytes; the length, or -1 when it cannot be read or is too long. */
    ssize_t readLink(const char* name, char* text, size_t size) const;

private:
    static constexpr int none = -1;

    /** Tells the pool that the calling thread's job moves, keeping errno; passes result on. */
    template <typename Result> static Result moved(Result result) noexcept;

    int descriptor = none;
};
