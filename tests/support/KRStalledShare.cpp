#include "KRStalledShare.h"

// The 3.12 interface, for the loop setting that bounds how many threads serve at once.
#define FUSE_USE_VERSION 312
#include <fuse.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** Threads that may serve calls at once. Every held call keeps one busy, so there must be more
    of them than a test ever holds, or calls of the kinds not held would find none left. */
constexpr unsigned int maxServingThreads = 64;

/** Interrupts the loop's wait for its threads to finish after fuse_exit (see unmountShare). */
constexpr int wakeSignal = SIGUSR2;

void ignoreWakeSignal(int) {}

/** A handler that does nothing but lets the signal interrupt a wait; one the program has set up
    itself interrupts it as well and is left alone. */
void installWakeHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction current = {};
        sigaction(wakeSignal, nullptr, &current);
        if (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN)
            return;

        struct sigaction action = {};
        action.sa_handler = ignoreWakeSignal;
        sigemptyset(&action.sa_mask);
        sigaction(wakeSignal, &action, nullptr);
    });
}

/** A FUSE mount whose serving process has gone (a test program that crashed) answers every call
    with ENOTCONN until it is detached. */
void detachDeadMount(const juce::File& folder)
{
    struct stat info = {};
    const auto* path = folder.getFullPathName().toRawUTF8();
    if (::stat(path, &info) != 0 && errno == ENOTCONN)
        ::umount2(path, MNT_DETACH);
}

bool isMountPoint(const juce::File& folder)
{
    struct stat inside = {}, outside = {};
    if (::stat(folder.getFullPathName().toRawUTF8(), &inside) != 0)
        return errno == ENOTCONN;

    return ::stat(folder.getParentDirectory().getFullPathName().toRawUTF8(), &outside) == 0 &&
           inside.st_dev != outside.st_dev;
}

bool isOnPath(const char* program)
{
    const auto* path = std::getenv("PATH");
    for (const auto& folder : juce::StringArray::fromTokens(path != nullptr ? path : "", ":", {}))
        if (folder.isNotEmpty() && juce::File(folder).getChildFile(program).existsAsFile())
            return true;

    return false;
}

/** Whether a path the file system is given (always starting with "/") is folder, relative to the
    root, or lies below it. */
bool isBelow(const char* path, const std::string& folder)
{
    if (folder.empty())
        return true;
    if (path == nullptr || path[0] != '/')
        return false;

    const std::string relative(path + 1);
    return relative.compare(0, folder.size(), folder) == 0 &&
           (relative.size() == folder.size() || relative[folder.size()] == '/');
}

/** Reads a small file with nothing but system calls (for the watchdog, a child forked from a
    program with threads); false when it cannot. */
bool readSmallFile(const char* path, char* text, size_t size)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return false;

    const auto length = ::read(fd, text, size - 1);
    ::close(fd);
    if (length <= 0)
        return false;

    text[length] = '\0';
    return true;
}

/** Whether the process whose /proc files these are is on its way out: its first thread has
    ended or is ending, or has been sent SIGKILL while it waits in the kernel. A thread held by
    the share, or closing a file there on the way out, waits for good once the threads serving
    the share have gone; until that connection ends, the process never does. */
bool isDying(const char* statPath, const char* statusPath)
{
    char text[4096];
    if (! readSmallFile(statPath, text, sizeof(text)))
        return false;

    // "pid (name) state ppid pgrp session tty tpgid flags ...", where the name may hold anything.
    const char* field = std::strrchr(text, ')');
    if (field == nullptr || field[1] != ' ')
        return false;

    field += 2;
    if (*field == 'Z' || *field == 'X')
        return true;

    for (int skipped = 0; skipped < 6 && field != nullptr; ++skipped)
        if ((field = std::strchr(field, ' ')) != nullptr)
            ++field;

    constexpr unsigned long exiting = 0x4; // PF_EXITING
    if (field != nullptr && (std::strtoul(field, nullptr, 10) & exiting) != 0)
        return true;

    if (! readSmallFile(statusPath, text, sizeof(text)))
        return false;

    const char* pending = std::strstr(text, "SigPnd:");
    return pending != nullptr && ((std::strtoull(pending + 7, nullptr, 16) >> (SIGKILL - 1)) & 1) != 0;
}

int answer(int result)
{
    return result == -1 ? -errno : 0;
}

int count(ssize_t result)
{
    return result == -1 ? -errno : (int)result;
}
} // namespace

//==============================================================================
/** The file system's calls: each waits while its kind is held, then does the same on the
    backing folder. */
struct KRStalledShare::Operations
{
    static KRStalledShare& share() { return *static_cast<KRStalledShare*>(fuse_get_context()->private_data); }
    static std::string backing(const char* path) { return share().backingPath(path); }
    static int fd(const fuse_file_info* fi) { return (int)fi->fh; }

    static void* init(fuse_conn_info*, fuse_config* config)
    {
        // Every lookup and every attribute asked for reaches the share, so a held lookup holds
        // whatever needs one; inode numbers are the backing files', so that comparing device and
        // inode tells files apart as it would on a real share.
        config->entry_timeout = 0;
        config->attr_timeout = 0;
        config->negative_timeout = 0;
        config->use_ino = 1;
        // A file deleted while open goes at once, as on the backing folder, instead of being
        // kept under a hidden name there.
        config->hard_remove = 1;
        return fuse_get_context()->private_data;
    }

    /** The file or folder this thread has just made: FUSE's library looks at it at once, as part
        of the create or mkdir, which a share answers in one go. */
    static inline thread_local std::string justCreated;

    static int getattr(const char* path, struct stat* info, fuse_file_info* fi)
    {
        if (path != nullptr && justCreated == path)
            justCreated.clear();
        else if (const auto refused = share().pass(Call::lookup, __func__, path))
            return refused;

        const auto result =
            answer(fi != nullptr ? ::fstat(fd(fi), info) : ::lstat(backing(path).c_str(), info));
        if (result == 0 && path != nullptr)
            info->st_ino = share().inodeOf(path, info->st_ino);

        return result;
    }

    static int readlink(const char* path, char* target, size_t size)
    {
        if (const auto refused = share().pass(Call::lookup, __func__, path))
            return refused;
        const auto length = ::readlink(backing(path).c_str(), target, size - 1);
        if (length == -1)
            return -errno;

        target[length] = '\0';
        return 0;
    }

    static int access(const char* path, int mode)
    {
        if (const auto refused = share().pass(Call::lookup, __func__, path))
            return refused;
        return answer(::access(backing(path).c_str(), mode));
    }

    static int statfs(const char* path, struct statvfs* info)
    {
        if (const auto refused = share().pass(Call::lookup, __func__, path))
            return refused;
        return answer(::statvfs(backing(path).c_str(), info));
    }

    static int opendir(const char* path, fuse_file_info* fi)
    {
        if (const auto refused = share().pass(Call::open, __func__, path))
            return refused;
        auto* dir = ::opendir(backing(path).c_str());
        if (dir == nullptr)
            return -errno;

        fi->fh = (uint64_t)(uintptr_t)dir;
        ++share().openFolders;
        return 0;
    }

    static int readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
                       fuse_readdir_flags)
    {
        if (const auto refused = share().pass(Call::read, __func__, path))
            return refused;
        auto* dir = (DIR*)(uintptr_t)fi->fh;

        // The whole listing in one go (offsets of 0): the library keeps it for the kernel's
        // later requests and asks again only when the listing starts over.
        ::rewinddir(dir);
        for (;;)
        {
            errno = 0;
            const auto* entry = ::readdir(dir);
            if (entry == nullptr)
                return -errno;

            struct stat info = {};
            info.st_ino = share().inodeOf(
                std::string(path).append(path[1] != '\0' ? "/" : "").append(entry->d_name), entry->d_ino);
            info.st_mode = (mode_t)(entry->d_type << 12);
            if (fill(buffer, entry->d_name, &info, 0, (fuse_fill_dir_flags)0) != 0)
                return 0;
        }
    }

    static int releasedir(const char*, fuse_file_info* fi)
    {
        ::closedir((DIR*)(uintptr_t)fi->fh);
        --share().openFolders;
        return 0;
    }

    static int open(const char* path, fuse_file_info* fi)
    {
        if (const auto refused = share().pass(Call::open, __func__, path))
            return refused;
        return opened(::open(backing(path).c_str(), fi->flags), fi);
    }

    static int create(const char* path, mode_t mode, fuse_file_info* fi)
    {
        if (const auto refused = share().pass(Call::open, __func__, path))
            return refused;
        const auto result = opened(::open(backing(path).c_str(), fi->flags | O_CREAT, mode), fi);
        justCreated = result == 0 ? path : "";
        return result;
    }

    static int opened(int backingFd, fuse_file_info* fi)
    {
        if (backingFd == -1)
            return -errno;

        fi->fh = (uint64_t)backingFd;
        // Past the page cache, so that every read and write reaches the share.
        fi->direct_io = 1;
        return 0;
    }

    static int read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* fi)
    {
        if (const auto refused = share().pass(Call::read, __func__, path))
            return refused;
        return count(::pread(fd(fi), buffer, size, offset));
    }

    static int write(const char* path, const char* data, size_t size, off_t offset, fuse_file_info* fi)
    {
        if (const auto refused = share().pass(Call::write, __func__, path))
            return refused;
        return count(::pwrite(fd(fi), data, size, offset));
    }

    static int flush(const char* path, fuse_file_info* fi)
    {
        // Closing a file written to waits for the share; closing one only read does not.
        if ((::fcntl(fd(fi), F_GETFL) & O_ACCMODE) != O_RDONLY)
        {
            if (const auto refused = share().pass(Call::write, __func__, path))
                return refused;
        }

        return 0;
    }

    static int release(const char*, fuse_file_info* fi)
    {
        ::close(fd(fi));
        return 0;
    }

    static int fsync(const char* path, int dataOnly, fuse_file_info* fi)
    {
        if (const auto refused = share().pass(Call::sync, __func__, path))
            return refused;
        return answer(dataOnly != 0 ? ::fdatasync(fd(fi)) : ::fsync(fd(fi)));
    }

    static int fsyncdir(const char* path, int dataOnly, fuse_file_info* fi)
    {
        if (const auto refused = share().pass(Call::sync, __func__, path))
            return refused;
        const auto folder = ::dirfd((DIR*)(uintptr_t)fi->fh);
        return answer(dataOnly != 0 ? ::fdatasync(folder) : ::fsync(folder));
    }

    static int truncate(const char* path, off_t size, fuse_file_info* fi)
    {
        if (const auto refused = share().pass(Call::write, __func__, path))
            return refused;
        return answer(fi != nullptr ? ::ftruncate(fd(fi), size) : ::truncate(backing(path).c_str(), size));
    }

    static int mkdir(const char* path, mode_t mode)
    {
        if (const auto refused = share().pass(Call::write, __func__, path))
            return refused;

        const auto result = answer(::mkdir(backing(path).c_str(), mode));
        justCreated = result == 0 ? path : "";
        return result;
    }

    static int unlink(const char* path)
    {
        if (const auto refused = share().pass(Call::write, __func__, path))
            return refused;
        return answer(::unlink(backing(path).c_str()));
    }

    static int rmdir(const char* path)
    {
        if (const auto refused = share().pass(Call::write, __func__, path))
            return refused;
        return answer(::rmdir(backing(path).c_str()));
    }

    static int rename(const char* from, const char* to, unsigned int flags)
    {
        if (const auto refused = share().pass(Call::write, __func__, from, to))
            return refused;
        // Neither replacing only when absent nor exchanging: shares mostly cannot.
        if (flags != 0)
            return -EINVAL;

        return answer(::rename(backing(from).c_str(), backing(to).c_str()));
    }

    static int link(const char* from, const char* to)
    {
        if (const auto refused = share().pass(Call::write, __func__, from, to))
            return refused;
        return answer(::link(backing(from).c_str(), backing(to).c_str()));
    }

    static int symlink(const char* target, const char* path)
    {
        if (const auto refused = share().pass(Call::write, __func__, path))
            return refused;
        return answer(::symlink(target, backing(path).c_str()));
    }

    static int chmod(const char* path, mode_t mode, fuse_file_info* fi)
    {
        if (const auto refused = share().pass(Call::write, __func__, path))
            return refused;
        return answer(fi != nullptr ? ::fchmod(fd(fi), mode) : ::chmod(backing(path).c_str(), mode));
    }

    static int chown(const char* path, uid_t user, gid_t group, fuse_file_info* fi)
    {
        if (const auto refused = share().pass(Call::write, __func__, path))
            return refused;
        return answer(fi != nullptr ? ::fchown(fd(fi), user, group)
                                    : ::lchown(backing(path).c_str(), user, group));
    }

    static int utimens(const char* path, const struct timespec times[2], fuse_file_info* fi)
    {
        if (const auto refused = share().pass(Call::write, __func__, path))
            return refused;
        return answer(fi != nullptr ? ::futimens(fd(fi), times)
                                    : ::utimensat(AT_FDCWD, backing(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
    }

    static fuse_operations make()
    {
        fuse_operations ops = {};
        ops.init = init;
        ops.getattr = getattr;
        ops.readlink = readlink;
        ops.access = access;
        ops.statfs = statfs;
        ops.opendir = opendir;
        ops.readdir = readdir;
        ops.releasedir = releasedir;
        ops.open = open;
        ops.create = create;
        ops.read = read;
        ops.write = write;
        ops.flush = flush;
        ops.release = release;
        ops.fsync = fsync;
        ops.fsyncdir = fsyncdir;
        ops.truncate = truncate;
        ops.mkdir = mkdir;
        ops.unlink = unlink;
        ops.rmdir = rmdir;
        ops.rename = rename;
        ops.link = link;
        ops.symlink = symlink;
        ops.chmod = chmod;
        ops.chown = chown;
        ops.utimens = utimens;
        return ops;
    }
};

//==============================================================================
KRStalledShare::KRStalledShare()
    : madeFolder(juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                     .getNonexistentChildFile("stalled-share", {})),
      backing(madeFolder.getChildFile("backing")),
      mount(madeFolder.getChildFile("mount")),
      backingRoot(backing.getFullPathName().toStdString())
{
    mountShare();
}

KRStalledShare::KRStalledShare(const juce::File& backingFolder, const juce::File& mountFolder)
    : backing(backingFolder), mount(mountFolder), backingRoot(backing.getFullPathName().toStdString())
{
    mountShare();
}

KRStalledShare::~KRStalledShare()
{
    unmountShare();

    // Never with the share still mounted: deleting would reach into it.
    if (madeFolder != juce::File() && ! isMountPoint(mount))
        madeFolder.deleteRecursively();
}

bool KRStalledShare::isAvailable(juce::String& whyNot)
{
    if (::access("/dev/fuse", F_OK) != 0)
    {
        whyNot = "No /dev/fuse here to mount a share with";
        return false;
    }

    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device == -1)
    {
        whyNot = "No permission to mount a share: /dev/fuse: " + juce::String(std::strerror(errno));
        return false;
    }
    ::close(device);

    if (::geteuid() != 0 && ! isOnPath("fusermount3"))
    {
        whyNot = "No permission to mount a share: not root, and no fusermount3";
        return false;
    }

    return true;
}

void KRStalledShare::mountShare()
{
    detachDeadMount(mount);

    if (! backing.createDirectory() || ! mount.createDirectory())
    {
        error = "Cannot make " + backing.getFullPathName() + " or " + mount.getFullPathName();
        return;
    }

    static const fuse_operations operations = Operations::make();
    char program[] = "krstalledshare";
    char option[] = "-o";
    char name[] = "fsname=krstalledshare";
    char* argv[] = {program, option, name, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, argv);

    fuseHandle = fuse_new(&args, &operations, sizeof(operations), this);
    fuse_opt_free_args(&args);
    if (fuseHandle == nullptr)
    {
        error = "fuse_new failed (see the error output)";
        return;
    }

    if (fuse_mount(fuseHandle, mount.getFullPathName().toRawUTF8()) != 0)
    {
        error = "Cannot mount a share at " + mount.getFullPathName() + " (see the error output)";
        fuse_destroy(fuseHandle);
        fuseHandle = nullptr;
        return;
    }

    loop = std::thread([this] {
        auto* config = fuse_loop_cfg_create();
        fuse_loop_cfg_set_max_threads(config, maxServingThreads);
        fuse_loop_mt(fuseHandle, config);
        fuse_loop_cfg_destroy(config);
        loopEnded = true;
    });

    startWatchdog();

    // Answers once the kernel and the loop have agreed on how to talk.
    struct stat info = {};
    if (::stat(mount.getFullPathName().toRawUTF8(), &info) != 0)
    {
        error = "The share mounted at " + mount.getFullPathName() + " does not answer: " +
                juce::String(std::strerror(errno));
        unmountShare();
    }
}

void KRStalledShare::unmountShare()
{
    release();
    for (auto kind : allKinds)
        delay(kind, 0, 0);

    if (fuseHandle == nullptr)
        return;

    waitForReleasedFolders();

    // fuse_exit only marks the session as ending: the loop notices when one of its threads
    // finishes a call, or when a signal interrupts its wait for them; then it cancels the
    // threads waiting for calls and joins them. The signal may come just before the loop
    // starts waiting, so it is sent again until the loop has ended.
    installWakeHandler();
    fuse_exit(fuseHandle);
    while (! loopEnded)
    {
        pthread_kill(loop.native_handle(), wakeSignal);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    loop.join();

    // With no thread left reading the FUSE device, closing it (fuse_unmount does first) ends the
    // connection, so files a caller still holds open there answer ENOTCONN instead of waiting;
    // then the mount is detached lazily, which never waits for them.
    fuse_unmount(fuseHandle);
    fuse_destroy(fuseHandle);
    fuseHandle = nullptr;

    detachDeadMount(mount);
    stopWatchdog();
}

std::vector<std::pair<int, std::string>> KRStalledShare::openDescriptors()
{
    std::vector<std::pair<int, std::string>> found;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir("/proc/self/fd"), &::closedir);

    while (listing != nullptr)
    {
        const auto* entry = ::readdir(listing.get());
        if (entry == nullptr)
            break;

        char target[4096];
        const auto path = std::string("/proc/self/fd/") + entry->d_name;
        const auto length = ::readlink(path.c_str(), target, sizeof(target) - 1);
        if (length > 0)
            found.emplace_back(std::atoi(entry->d_name), std::string(target, (size_t)length));
    }

    return found;
}

void KRStalledShare::waitForReleasedFolders() const
{
    // A folder closed just before is released by a request that may not have come yet; ended
    // before it, the loop would never free the listing it keeps. A folder still open here is
    // never released while the share is up, so then nothing is waited for.
    const auto inside = mount.getFullPathName().toStdString() + "/";
    const auto heldOpenHere = [&inside]
    {
        for (const auto& [descriptor, path] : openDescriptors())
            if ((path + "/").rfind(inside, 0) == 0)
                return true;
        return false;
    };

    // Bounded only for a kernel that never sends the release: it comes within milliseconds.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (openFolders > 0 && ! heldOpenHere() && std::chrono::steady_clock::now() < giveUpAt)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void KRStalledShare::startWatchdog()
{
    // Everything the child needs is made before forking: it may only make system calls.
    const auto parent = ::getpid();
    const auto statPath = "/proc/" + std::to_string(parent) + "/stat";
    const auto statusPath = "/proc/" + std::to_string(parent) + "/status";
    const auto mountPath = mount.getFullPathName().toStdString();

    watchdog = ::fork();
    if (watchdog != 0)
        return;

    // Holding none of the program's files, the FUSE device least of all: that would keep the
    // connection alive after the program. In a process group of its own, so that a signal to
    // the program's group (as timeout sends) leaves it to do its work.
    ::close_range(0, ~0u, 0);
    ::setpgid(0, 0);

    while (::getppid() == parent)
    {
        if (isDying(statPath.c_str(), statusPath.c_str()))
        {
            // Forcing ends the connection, so every call waiting on it fails at once.
            ::umount2(mountPath.c_str(), MNT_FORCE | MNT_DETACH);
            break;
        }

        const timespec pause{0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }

    ::_exit(0);
}

void KRStalledShare::stopWatchdog()
{
    if (watchdog <= 0)
        return;

    ::kill(watchdog, SIGKILL);
    ::waitpid(watchdog, nullptr, 0);
    watchdog = -1;
}

//==============================================================================
void KRStalledShare::stall(Call kind, const juce::String& onlyBelow)
{
    const std::lock_guard<std::mutex> hold(lock);
    auto& s = stalls[(size_t)kind];
    s.on = true;
    s.onlyBelow = onlyBelow.trimCharactersAtStart("/").trimCharactersAtEnd("/").toStdString();
}

void KRStalledShare::reportInode(const juce::String& path, ino_t number)
{
    const std::lock_guard<std::mutex> hold(lock);
    reportedInodes["/" + path.trimCharactersAtStart("/").trimCharactersAtEnd("/").toStdString()] = number;
}

ino_t KRStalledShare::inodeOf(const std::string& path, ino_t backingInode) const
{
    const std::lock_guard<std::mutex> hold(lock);
    const auto reported = reportedInodes.find(path);
    return reported != reportedInodes.end() ? reported->second : backingInode;
}

void KRStalledShare::release(Call kind)
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        auto& s = stalls[(size_t)kind];
        s.on = false;
        ++s.releases;
    }
    released.notify_all();
}

void KRStalledShare::releaseHeld(Call kind)
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        ++stalls[(size_t)kind].releases;
    }
    released.notify_all();
}

void KRStalledShare::release()
{
    endHoldingEach();

    for (auto kind : allKinds)
        release(kind);
}

void KRStalledShare::delay(Call kind, int minMs, int maxMs, const juce::String& onlyBelow)
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        auto& d = delays[(size_t)kind];
        d.minMs = std::min(minMs, maxMs);
        d.maxMs = maxMs;
        d.onlyBelow = onlyBelow.trimCharactersAtStart("/").trimCharactersAtEnd("/").toStdString();
        ++d.ends;
    }
    released.notify_all();
}

int KRStalledShare::takeMostAtOnce(Call kind)
{
    const std::lock_guard<std::mutex> hold(lock);
    auto& count = atOnce[(size_t)kind];
    return std::exchange(count.most, count.now);
}

int KRStalledShare::numStalled() const
{
    const std::lock_guard<std::mutex> hold(lock);
    return numHeld;
}

bool KRStalledShare::waitUntilStalled(int numCalls, int capMs) const
{
    return KRWait::until([&] { return numStalled() >= numCalls; }, capMs);
}

int KRStalledShare::pass(Call kind, const char* operation, const char* path, const char* otherPath)
{
    const auto concerns = [path, otherPath](const std::string& folder)
    { return isBelow(path, folder) || (otherPath != nullptr && isBelow(otherPath, folder)); };

    // Asked first, as the call arrives, before this thread waits for anything.
    const auto arrived = std::chrono::steady_clock::now();
    std::function<int()> probe;
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (each.on && concerns(each.onlyBelow))
            probe = each.probe;
    }
    const auto probed = probe != nullptr ? probe() : 0;

    std::unique_lock<std::mutex> hold(lock);
    auto& count = atOnce[(size_t)kind];
    count.most = std::max(count.most, ++count.now);
    auto refused = 0;

    // One at a time, in the order they come, each until the test answers it.
    if (each.on && concerns(each.onlyBelow))
    {
        const auto ends = each.ends;
        released.wait(hold, [&] { return !each.held.has_value() || each.ends != ends; });

        if (each.ends == ends)
        {
            each.held = HeldCall{kind, operation, path != nullptr ? path : "", arrived, probed};
            each.answered = false;
            released.notify_all();
            released.wait(hold, [&] { return each.answered || each.ends != ends; });

            if (each.ends == ends)
                refused = -each.error;

            each.held.reset();
            released.notify_all();
        }
    }

    // Held until this kind is released, even if it is held again before this thread wakes.
    if (const auto& s = stalls[(size_t)kind]; s.on && concerns(s.onlyBelow))
    {
        const int releases = s.releases;
        ++numHeld;
        released.wait(hold, [&] { return s.releases != releases; });
        --numHeld;
    }

    // Delayed for its time, unless the delays of this kind end meanwhile.
    if (const auto& d = delays[(size_t)kind]; d.maxMs > 0 && concerns(d.onlyBelow))
    {
        const auto ms = std::uniform_int_distribution<int>(d.minMs, d.maxMs)(random);
        const int ends = d.ends;
        released.wait_for(hold, std::chrono::milliseconds(ms), [&] { return d.ends != ends; });
    }

    // Refused as the test said, once held and delayed as any other.
    if (const auto failing = failures.find(operation);
        refused == 0 && failing != failures.end() && concerns(failing->second.onlyBelow))
        refused = -failing->second.error;

    --count.now;
    return refused;
}

void KRStalledShare::fail(const std::string& operation, int errorNumber, const juce::String& onlyBelow)
{
    const std::lock_guard<std::mutex> hold(lock);

    if (errorNumber == 0)
        failures.erase(operation);
    else
        failures[operation] = {errorNumber,
                               onlyBelow.trimCharactersAtStart("/").trimCharactersAtEnd("/").toStdString()};
}

void KRStalledShare::holdEach(const juce::String& onlyBelow, std::function<int()> probe)
{
    const std::lock_guard<std::mutex> hold(lock);
    each.on = true;
    each.onlyBelow = onlyBelow.trimCharactersAtStart("/").trimCharactersAtEnd("/").toStdString();
    each.probe = std::move(probe);
}

std::optional<KRStalledShare::HeldCall> KRStalledShare::waitForHeld(int capMs)
{
    std::unique_lock<std::mutex> hold(lock);

    if (!released.wait_for(hold, std::chrono::milliseconds(capMs),
                           [this] { return each.held.has_value() && !each.answered; }))
        return std::nullopt;

    return each.held;
}

void KRStalledShare::answerHeld(int errorNumber)
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (!each.held.has_value() || each.answered)
            return;

        each.answered = true;
        each.error = errorNumber;
        each.lastAnswered = std::chrono::steady_clock::now();
    }
    released.notify_all();
}

std::chrono::steady_clock::time_point KRStalledShare::lastAnswered() const
{
    const std::lock_guard<std::mutex> hold(lock);
    return each.lastAnswered;
}

void KRStalledShare::endHoldingEach()
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        each.on = false;
        each.probe = nullptr;
        ++each.ends;
    }
    released.notify_all();
}

std::string KRStalledShare::backingPath(const char* path) const
{
    return backingRoot + (path != nullptr ? path : "");
}
