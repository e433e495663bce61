#pragma once

#include "KRWait.h"

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <thread>

#include <sys/types.h>

struct fuse;

/** A folder that behaves like a network share that stops answering, or answers slowly: a FUSE
    file system, served by threads of the test program, that passes every call through to a
    backing folder and can hold calls of one kind until the test releases them, as a share whose
    server has gone away holds them until it comes back, or delay each of them for a while, as a
    share that answers late. It counts how many calls of each kind were under way at once. A test
    may also take the calls one at a time and answer each itself (holdEach), to see the order of
    the requests a program's calls make, or have calls of one operation refused with an error
    (fail), as a server that says no.

    Every lookup, open, read and write reaches it (nothing is cached by the kernel), and it
    reports the backing files' inode numbers, or those a test chose (reportInode). Files are
    closed at once even while writes are held, except that flushing a file opened for writing
    counts as a write. Reads and writes bypass the page cache, so files there cannot be mapped
    into memory shared. A create or mkdir answers with what it made, as a share does: the look at
    the new file or folder that FUSE's library makes as part of it is neither held nor delayed.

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

    /** The process's open descriptors, each with the path its link in /proc names: read from the
        process, never asked of a share a descriptor may be on, which may be holding the caller's
        answer. */
    static std::vector<std::pair<int, std::string>> openDescriptors();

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

    /** A call held by holdEach, as the test sees it. */
    struct HeldCall
    {
        Call kind;
        std::string operation; ///< the file system's name for it: "getattr", "create", "flush"...
        std::string path;      ///< from the share's root, as "/sub/a.krp" (a rename's: the old name)
        std::chrono::steady_clock::time_point arrived;
        int probed = 0; ///< what holdEach's probe said as the call arrived
    };

    /** Holds every later call on what lies below onlyBelow (as for stall), of any kind, one after
        another in the order they come, each until the test answers it (answerHeld): the test sees
        each request the program's calls make of the share, in order, and decides when each
        returns and whether it fails. probe, when given, is asked on the serving thread as each
        such call arrives, before it waits for anything (say, how long a job has not moved). Held
        calls are also held or delayed as stall and delay say, once answered. Ends with
        endHoldingEach or release(). */
    void holdEach(const juce::String& onlyBelow, std::function<int()> probe = {});

    /** The call holdEach holds now, once there is one not answered yet; nothing when none comes
        within capMs. */
    std::optional<HeldCall> waitForHeld(int capMs = KRWait::defaultCapMs);

    /** Lets the call holdEach holds go on; with an errorNumber (an errno, say EIO), answers it
        with that error without doing it, as a server that refuses it. */
    void answerHeld(int errorNumber = 0);

    /** When answerHeld last let a call go. */
    std::chrono::steady_clock::time_point lastAnswered() const;

    /** Lets the call held now go on, and holds no more. */
    void endHoldingEach();

    /** Makes every later call of this operation (the file system's own name for it: "getattr"
        for any look at a name or a file, "create", "write", "flush" for a close after writing,
        "fsync", "rename", "mkdir", "opendir"...) on what lies below onlyBelow (as for stall)
        answer errorNumber (an errno, say EIO) without doing it, once held and delayed as any
        other, as a server that refuses it. An errorNumber of 0 ends it. */
    void fail(const std::string& operation, int errorNumber, const juce::String& onlyBelow = {});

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

    struct Failure
    {
        int error = 0;
        std::string onlyBelow;
    };

    struct Each
    {
        bool on = false;
        std::string onlyBelow;
        std::function<int()> probe;
        std::optional<HeldCall> held;
        bool answered = false;
        int error = 0;
        int ends = 0;
        std::chrono::steady_clock::time_point lastAnswered;
    };

    void mountShare();
    void unmountShare();
    void waitForReleasedFolders() const;
    void startWatchdog();
    void stopWatchdog();
    /** Waits as the call of this kind on path (and otherPath, for a rename or link) is to wait;
        0 to go on, or minus the errno it is to answer. */
    int pass(Call kind, const char* operation, const char* path, const char* otherPath = nullptr);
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
    /** Folders open on the share: the library keeps a listing for each until the kernel's
        release, which comes after the caller's close, in a request of its own. */
    std::atomic<int> openFolders{0};

    mutable std::mutex lock;
    std::condition_variable released;
    std::array<Stall, numKinds> stalls;
    std::array<Delay, numKinds> delays;
    std::array<AtOnce, numKinds> atOnce;
    Each each;
    std::map<std::string, Failure> failures;
    std::minstd_rand random;
    std::map<std::string, ino_t> reportedInodes;
    int numHeld = 0;

    JUCE_DECLARE_NON_COPYABLE(KRStalledShare)
};
