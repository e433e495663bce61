#pragma once

#include "KRWait.h"

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include <sys/types.h>

struct fuse;

/** A folder that behaves like a network share that stops answering, or answers slowly: a FUSE
    file system, served by threads of the test program, that passes every call through to a
    backing folder and can hold calls of one kind until the test releases them, as a share whose
    server has gone away holds them until it comes back, or delay each of them for a while, as a
    share that answers late. It counts how many calls of each kind were under way at once.

    Every lookup, open, read and write reaches it (nothing is cached by the kernel), and it
    reports the backing files' inode numbers, or those a test chose (reportInode). Files are
    closed at once even while writes are held, except that flushing a file opened for writing
    counts as a write. Reads and writes bypass the page cache, so files there cannot be mapped
    into memory shared. A create answers with what it made, as a share does: the look at the new
    file that FUSE's library makes as part of it is neither held nor delayed.

    As on a real share, a held call keeps what the kernel locked for it: a held create, mkdir,
    unlink or rename can hold lookups of other names in its folder as well.

    Typical use:

        juce::String whyNot;
        if (! KRStalledShare::isAvailable(whyNot))
            GTEST_SKIP() << whyNot;

        KRStalledShare share;
        ASSERT_TRUE(share.isMounted()) << share.getError();
        share.getBackingFolder().getChildFile("a.krp").replaceWithText("...");

        share.stall(KRStalledShare::Call::read);
        ... start what reads getMountFolder().getChildFile("a.krp") on another thread ...
        ASSERT_TRUE(share.waitUntilStalled(1));
        ... check what the program does meanwhile ...
        share.release();

    Going out of scope, the share releases every held call and unmounts. Objects whose threads
    may be held in it must therefore be declared before it, or the test must release it before
    they go: a ScopedRelease declared after them does that even when an assertion ends the test
    early.

    A program killed while it holds a file open on its own share, or while one of its calls is
    held there, would wait for good on its way out for answers no thread is left to give. A small
    watchdog process ends the share's connection when it sees the program dying, so that a test
    killed for taking too long (or aborted by a sanitizer) still ends. */
class KRStalledShare
{
public:
    /** The kinds of call that can be held. */
    enum class Call
    {
        lookup, ///< getattr (stat, and finding a name), readlink, access, statfs
        open,   ///< open, opendir, create
        read,   ///< read, readdir
        write,  ///< write, flush after writing, truncate, mkdir, unlink, rmdir, rename, link,
                ///< symlink, chmod, chown, utimens
        sync    ///< fsync of a file or a folder: a commit held once its writes have passed
    };

    static constexpr size_t numKinds = 5;

    /** Every kind, to hold or delay them all. */
    static constexpr std::array<Call, numKinds> allKinds{Call::lookup, Call::open, Call::read, Call::write,
                                                         Call::sync};

    /** Mounts the share in a fresh folder under HOME (the test program's scratch HOME), with its
        backing folder beside it; both are deleted again after unmounting. */
    KRStalledShare();

    /** Mounts backingFolder's contents at mountFolder, making both when missing. A mount left
        behind at mountFolder by a program that crashed is detached first. */
    KRStalledShare(const juce::File& backingFolder, const juce::File& mountFolder);

    ~KRStalledShare();

    /** Whether a share can be mounted here; if not, why (for GTEST_SKIP). Where it can, a share
        that fails to mount is a fault. */
    static bool isAvailable(juce::String& whyNot);

    bool isMounted() const { return fuseHandle != nullptr; }
    const juce::String& getError() const { return error; }

    const juce::File& getBackingFolder() const { return backing; }
    const juce::File& getMountFolder() const { return mount; }

    /** Holds every later call of this kind until it is released; with onlyBelow (a path relative
        to the share's root, e.g. "sub" or "sub/a.krp"), only calls on that file or folder and
        what lies below it. Replaces what was held of this kind before. */
    void stall(Call kind, const juce::String& onlyBelow = {});

    /** Lets the calls of this kind held now go on, and holds the later ones still. */
    void releaseHeld(Call kind);

    /** Reports number as the inode number of the file or folder at path (relative to the share's
        root, e.g. "sub/a.krp"; empty for the root itself) instead of its backing file's: as two
        disks may give one number to different files. */
    void reportInode(const juce::String& path, ino_t number);

    /** Lets every held call of this kind, or of every kind, go on, and holds no more. */
    void release(Call kind);
    void release();

    /** Makes every later call of this kind answer only after a while, drawn afresh for each call
        between minMs and maxMs, as a share that answers slowly; with onlyBelow as for stall. A
        call both held and delayed is delayed once released. Replaces what was delayed of this
        kind before; a maxMs of 0 ends the delays, also of the calls delayed now. */
    void delay(Call kind, int minMs, int maxMs, const juce::String& onlyBelow = {});

    /** The most calls of this kind under way at once (held, delayed, or quickly passing) since
        the last time this was asked, which starts a new count: how many callers the share
        served at once. */
    int takeMostAtOnce(Call kind);

    /** How many calls are being held now. */
    int numStalled() const;

    /** Waits until at least numCalls calls are being held; false when that does not happen
        within capMs. */
    bool waitUntilStalled(int numCalls, int capMs = KRWait::defaultCapMs) const;

    /** Releases every stall when it goes out of scope. */
    class ScopedRelease
    {
    public:
        explicit ScopedRelease(KRStalledShare& s) : share(s) {}
        ~ScopedRelease() { share.release(); }

    private:
        KRStalledShare& share;

        JUCE_DECLARE_NON_COPYABLE(ScopedRelease)
    };

private:
    struct Operations;

    struct Stall
    {
        bool on = false;
        std::string onlyBelow;
        int releases = 0;
    };

    struct Delay
    {
        int minMs = 0, maxMs = 0;
        std::string onlyBelow;
        int ends = 0;
    };

    struct AtOnce
    {
        int now = 0, most = 0;
    };

    void mountShare();
    void unmountShare();
    void startWatchdog();
    void stopWatchdog();
    void pass(Call kind, const char* path, const char* otherPath = nullptr);
    ino_t inodeOf(const std::string& path, ino_t backingInode) const;
    std::string backingPath(const char* path) const;

    const juce::File madeFolder;
    const juce::File backing, mount;
    const std::string backingRoot;
    juce::String error;

    fuse* fuseHandle = nullptr;
    pid_t watchdog = -1;
    std::thread loop;
    std::atomic<bool> loopEnded{false};

    mutable std::mutex lock;
    std::condition_variable released;
    std::array<Stall, numKinds> stalls;
    std::array<Delay, numKinds> delays;
    std::array<AtOnce, numKinds> atOnce;
    std::minstd_rand random;
    std::map<std::string, ino_t> reportedInodes;
    int numHeld = 0;

    JUCE_DECLARE_NON_COPYABLE(KRStalledShare)
};
