#include "support/KRStalledShare.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Call = KRStalledShare::Call;

const char* pathOf(const juce::File& f)
{
    return f.getFullPathName().toRawUTF8();
}

/** A file descriptor, closed when it goes. */
struct OpenFile
{
    OpenFile(const juce::File& f, int flags) : fd(::open(pathOf(f), flags | O_CLOEXEC, 0644)) {}
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }

    const int fd;
};

bool exists(const juce::File& f)
{
    struct stat info = {};
    return ::stat(pathOf(f), &info) == 0;
}

bool opens(const juce::File& f)
{
    return OpenFile(f, O_RDONLY).fd >= 0;
}

bool readsHello(int fd)
{
    char text[16] = {};
    return ::pread(fd, text, sizeof(text), 0) == 5 && juce::String(text) == "hello";
}

bool writes(const juce::File& f, const char* text)
{
    OpenFile file(f, O_WRONLY | O_CREAT | O_TRUNC);
    const auto size = (ssize_t)std::strlen(text);
    return file.fd >= 0 && ::write(file.fd, text, (size_t)size) == size;
}

/** Opens f (a file for writing, or a folder) and syncs it to the disk. */
bool syncs(const juce::File& f)
{
    OpenFile file(f, f.isDirectory() ? O_RDONLY | O_DIRECTORY : O_WRONLY);
    return file.fd >= 0 && ::fsync(file.fd) == 0;
}

bool listsOnly(const juce::File& folder, const char* name)
{
    auto* dir = ::opendir(pathOf(folder));
    if (dir == nullptr)
        return false;

    juce::StringArray names;
    while (const auto* entry = ::readdir(dir))
        names.add(entry->d_name);
    ::closedir(dir);

    names.removeString(".");
    names.removeString("..");
    return names == juce::StringArray(name);
}

juce::StringArray namesBelow(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
        names.add(f.getRelativePathFrom(folder));
    names.sort(false);
    return names;
}

bool isMounted(const juce::File& folder)
{
    return juce::File("/proc/self/mounts").loadFileAsString().contains(" " + folder.getFullPathName() + " ");
}
} // namespace

/** Each kind of call held on its own, as a share that stops answering holds it: the call waits
    until the release, while calls of the kinds not held still answer; afterwards everything
    answers and the backing folder holds what was done through the share. Unmounting while files
    are still open there leaves them answering that the share has gone. */
TEST(StalledShare, HoldsEachKindOfCallUntilReleasedWhileOthersAnswer)
{
    juce::String whyNot;
    if (! KRStalledShare::isAvailable(whyNot))
        GTEST_SKIP() << whyNot;

    auto share = std::make_unique<KRStalledShare>();
    ASSERT_TRUE(share->isMounted()) << share->getError();

    const auto backing = share->getBackingFolder();
    const auto root = share->getMountFolder();
    ASSERT_TRUE(backing.getChildFile("a.txt").replaceWithText("hello"));
    ASSERT_TRUE(backing.getChildFile("sub/b.txt").create());

    // Opened before anything is held: reading and writing need no lookup.
    const OpenFile readable(root.getChildFile("a.txt"), O_RDONLY);
    const OpenFile writable(root.getChildFile("probe.txt"), O_RDWR | O_CREAT);
    ASSERT_GE(readable.fd, 0);
    ASSERT_GE(writable.fd, 0);

    // One call of each kind, outside the folders the held calls work in.
    const std::function<bool()> probes[] = {
        [&] { return exists(root.getChildFile("a.txt")); },
        [&] { return opens(root.getChildFile("a.txt")); },
        [&] { return readsHello(readable.fd); },
        [&] { return ::pwrite(writable.fd, "x", 1, 0) == 1; },
        [&] { return syncs(root.getChildFile("probe.txt")); },
    };

    struct Case
    {
        const char* what;
        Call held;
        const char* onlyBelow;
        std::function<bool()> call;
        std::vector<Call> answering; // opening a file by name needs a lookup first
    };

    const Case cases[] = {
        {"stat", Call::lookup, "", [&] { return exists(root.getChildFile("a.txt")); },
         {Call::read, Call::write}},
        {"stat below a held folder", Call::lookup, "sub", [&] { return exists(root.getChildFile("sub/b.txt")); },
         {Call::lookup, Call::open, Call::read, Call::write}},
        {"open", Call::open, "", [&] { return opens(root.getChildFile("a.txt")); },
         {Call::lookup, Call::read, Call::write}},
        {"read", Call::read, "", [&] { return readsHello(OpenFile(root.getChildFile("a.txt"), O_RDONLY).fd); },
         {Call::lookup, Call::open, Call::write}},
        {"list a folder", Call::read, "", [&] { return listsOnly(root.getChildFile("sub"), "b.txt"); },
         {Call::lookup, Call::open, Call::write}},
        {"write", Call::write, "", [&] { return writes(root.getChildFile("sub/out.txt"), "written"); },
         {Call::lookup, Call::open, Call::read}},
        {"sync a file once its write has passed", Call::sync, "sub",
         [&] { return syncs(root.getChildFile("sub/out.txt")); },
         {Call::lookup, Call::open, Call::read, Call::write, Call::sync}},
        {"sync a folder", Call::sync, "sub", [&] { return syncs(root.getChildFile("sub")); },
         {Call::lookup, Call::open, Call::read, Call::write, Call::sync}},
        {"rename", Call::write, "",
         [&] { return ::rename(pathOf(root.getChildFile("sub/out.txt")), pathOf(root.getChildFile("sub/moved.txt"))) == 0; },
         {Call::lookup, Call::open, Call::read}},
    };

    const auto cap = std::chrono::milliseconds(KRWait::defaultCapMs);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        share->stall(c.held, c.onlyBelow);
        auto held = std::async(std::launch::async, c.call);
        std::vector<std::future<bool>> answers;
        const KRStalledShare::ScopedRelease releaseOnExit(*share);

        ASSERT_TRUE(share->waitUntilStalled(1));

        for (auto kind : c.answering)
        {
            answers.push_back(std::async(std::launch::async, probes[(size_t)kind]));
            ASSERT_EQ(answers.back().wait_for(cap), std::future_status::ready) << "kind " << (int)kind;
            EXPECT_TRUE(answers.back().get()) << "kind " << (int)kind;
        }

        EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        EXPECT_EQ(share->numStalled(), 1);

        share->release();
        EXPECT_TRUE(held.get());
        EXPECT_EQ(share->numStalled(), 0);
    }

    EXPECT_EQ(backing.getChildFile("sub/moved.txt").loadFileAsString(), "written");
    EXPECT_EQ(namesBelow(root), namesBelow(backing));
    EXPECT_EQ(namesBelow(root), juce::StringArray("a.txt", "probe.txt", "sub", "sub/b.txt", "sub/moved.txt"));

    struct stat throughShare = {}, inBacking = {};
    ASSERT_EQ(::stat(pathOf(root.getChildFile("a.txt")), &throughShare), 0);
    ASSERT_EQ(::stat(pathOf(backing.getChildFile("a.txt")), &inBacking), 0);
    EXPECT_EQ(throughShare.st_ino, inBacking.st_ino);

    share.reset();
    EXPECT_FALSE(isMounted(root));
    char byte = 0;
    const auto got = ::pread(readable.fd, &byte, 1, 0);
    const int why = errno;
    EXPECT_EQ(got, -1);
    EXPECT_EQ(why, ENOTCONN);
}

/** Calls of a kind delayed, as a share that answers late: each answers once its delay is over, or
    once the delays end; and the share tells how many calls of a kind were under way at once. */
TEST(StalledShare, DelaysCallsOfAKindAndCountsThoseUnderWayAtOnce)
{
    juce::String whyNot;
    if (! KRStalledShare::isAvailable(whyNot))
        GTEST_SKIP() << whyNot;

    KRStalledShare share;
    ASSERT_TRUE(share.isMounted()) << share.getError();
    ASSERT_TRUE(share.getBackingFolder().getChildFile("a.txt").replaceWithText("hello"));
    const OpenFile readable(share.getMountFolder().getChildFile("a.txt"), O_RDONLY);
    ASSERT_GE(readable.fd, 0);

    // The reads under way are let go before they are waited for, also when the test ends early.
    std::future<bool> delayed;
    std::vector<std::future<bool>> reads;
    struct LetGo
    {
        ~LetGo()
        {
            share.release();
            share.delay(Call::read, 0, 0);
        }
        KRStalledShare& share;
    } const letGoOnExit{share};

    share.delay(Call::read, 200, 300);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE(readsHello(readable.fd));
    EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - start, 200.0);

    // Held, then delayed for longer than any test waits: ending the delays lets it answer.
    share.stall(Call::read);
    share.delay(Call::read, 600000, 600000);
    delayed = std::async(std::launch::async, [&] { return readsHello(readable.fd); });
    ASSERT_TRUE(share.waitUntilStalled(1));
    share.release();
    share.delay(Call::read, 0, 0);
    ASSERT_EQ(delayed.wait_for(std::chrono::milliseconds(KRWait::defaultCapMs)), std::future_status::ready);
    EXPECT_TRUE(delayed.get());

    // Three reads held at once; a new count starts with none under way. Those held are let go
    // while later ones are held still.
    share.takeMostAtOnce(Call::read);
    share.stall(Call::read);
    for (int i = 0; i < 3; ++i)
        reads.push_back(std::async(std::launch::async, [&] { return readsHello(readable.fd); }));
    ASSERT_TRUE(share.waitUntilStalled(3));
    share.releaseHeld(Call::read);
    for (auto& read : reads)
        ASSERT_EQ(read.wait_for(std::chrono::milliseconds(KRWait::defaultCapMs)), std::future_status::ready);
    reads.push_back(std::async(std::launch::async, [&] { return readsHello(readable.fd); }));
    ASSERT_TRUE(share.waitUntilStalled(1));
    share.release();
    for (auto& read : reads)
        EXPECT_TRUE(read.get());

    EXPECT_EQ(share.takeMostAtOnce(Call::read), 3);
    EXPECT_EQ(share.takeMostAtOnce(Call::read), 0);
}
