#include "core/KRRegularFileInputStream.h"
#include "core/KRThreadPool.h"
#include "library/KRBackupFolder.h"
#include "library/KRLibraryEntries.h"
#include "support/KRStalledShare.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Call = KRStalledShare::Call;

/** A job of a pool that runs one function. */
struct FunctionJob : juce::ThreadPoolJob
{
    explicit FunctionJob(std::function<void()> toRun) : juce::ThreadPoolJob("calls"), run(std::move(toRun)) {}

    JobStatus runJob() override
    {
        run();
        done = true;
        return jobHasFinished;
    }

    const std::function<void()> run;
    std::atomic<bool> done{false};
};

/** A call of the share's by its operation and path: a path starting with "*" is any path that
    ends with the rest (a temporary's drawn name). */
struct Match
{
    const char* operation;
    const char* path;

    bool matches(const KRStalledShare::HeldCall& call) const
    {
        const juce::String wanted(path), given(call.path);
        return call.operation == operation &&
               (wanted.startsWithChar('*') ? given.endsWith(wanted.substring(1)) : given == wanted);
    }
};

std::string describe(const KRStalledShare::HeldCall& call)
{
    return call.operation + " " + call.path;
}

/** A library of one preset in a subfolder, and on a share a backup folder, a presets folder and
    two files to read. */
struct Folders
{
    Folders()
    {
        EXPECT_TRUE(library.getChildFile("Sub").createDirectory().wasOk());
        EXPECT_TRUE(library.getChildFile("Sub/Deep.osnl").replaceWithText("deep"));
    }

    ~Folders() { root.deleteRecursively(); }

    const juce::File root = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                .getNonexistentChildFile("ShareCalls", "", false);
    const juce::File library = root.getChildFile("Presets");
};

/** What a case's job does on the share. */
enum class Work
{
    backupOfANewFile, // the backup copies Sub/Deep.osnl into "Backup", where nothing is yet
    backupOverAFile,  // the same over a file there, whose bits the copy then gets
    walk,             // the walk of a presets folder "Lib" on the share
    reads             // two files read one after the other from "Src"
};

/** Makes what the work needs on the share's backing folder; the folder its calls are below. */
juce::String prepare(Work work, const juce::File& backing)
{
    switch (work)
    {
        case Work::backupOfANewFile:
            backing.getChildFile("Backup").createDirectory();
            return "Backup";
        case Work::backupOverAFile:
            backing.getChildFile("Backup/Sub").createDirectory();
            backing.getChildFile("Backup/Sub/Deep.osnl").replaceWithText("old");
            ::chmod(backing.getChildFile("Backup/Sub/Deep.osnl").getFullPathName().toRawUTF8(), 0640);
            return "Backup";
        case Work::walk:
            backing.getChildFile("Lib").createDirectory();
            backing.getChildFile("Lib/A.osnl").replaceWithText("a");
            return "Lib";
        case Work::reads:
            backing.getChildFile("Src").createDirectory();
            backing.getChildFile("Src/a.osnl").replaceWithText("a");
            backing.getChildFile("Src/b.osnl").replaceWithText("b");
            return "Src";
    }

    return {};
}

std::function<void()> jobOf(Work work, const juce::File& mount, const Folders& folders,
                            const KRLibraryEntries& library, const std::function<bool()>& stop)
{
    switch (work)
    {
        case Work::backupOfANewFile:
        case Work::backupOverAFile:
            return [&folders, &library, mount, stop]
            {
                const KRBackupFolder backup(mount.getChildFile("Backup"), library);
                backup.copy(folders.library.getChildFile("Sub/Deep.osnl"), "Sub/Deep.osnl", stop);
            };
        case Work::walk:
            return [mount] { KRLibraryEntries::walk(mount.getChildFile("Lib"), [] { return false; }); };
        case Work::reads:
            return [mount]
            {
                KRRegularFileInputStream first(mount.getChildFile("Src/a.osnl"));
                KRRegularFileInputStream second(mount.getChildFile("Src/b.osnl"));
            };
    }

    return {};
}

/** The process's descriptors open on folder. */
std::vector<int> descriptorsOn(const juce::File& folder)
{
    std::vector<int> found;
    for (const auto& [descriptor, path] : KRStalledShare::openDescriptors())
        if (path == folder.getFullPathName().toStdString())
            found.push_back(descriptor);
    return found;
}

/** Answers each call the share holds as it comes, each with what answerFor says, until done. */
void answerEachUntil(KRStalledShare& share, const std::function<bool()>& done,
                     const std::function<int(const KRStalledShare::HeldCall&)>& answerFor)
{
    EXPECT_TRUE(KRWait::until(
        [&]
        {
            if (const auto call = share.waitForHeld(0))
                share.answerHeld(answerFor(*call));

            return done();
        }))
        << "the job did not end";
}
} // namespace

// Between two moves a job waits for one call at most, also where a call fails and the job
// cleans up: each call the share is asked, from the first of the case's calls on, is held until
// the job has not moved for a while, and once the next call in the case arrives, the job must have
// moved since the call before it returned. (The share sees requests, not calls: each "next" is
// the first request its call makes; a create first looks at the name, a rename at both names.)
TEST(ShareCallsThreads, TheJobMovesBeforeEachNextCallAlsoWhereOneFailed)
{
    juce::String whyNot;
    if (!KRStalledShare::isAvailable(whyNot))
        GTEST_SKIP() << whyNot;

    struct Case
    {
        const char* what;
        Work work;
        // The calls that lead to the one held, in order; the last is held, and answered with error.
        std::vector<Match> held;
        int error;
        Match next;
    };

    const Case cases[] = {
        {"the look at the copy's name, then the temporary's create",
         Work::backupOfANewFile,
         {{"getattr", "/Backup/Sub/Deep.osnl"}, {"getattr", "/Backup/Sub/Deep.osnl"}},
         0,
         {"getattr", "*.part"}},
        {"a folder's mkdir, then its open",
         Work::backupOfANewFile,
         {{"mkdir", "/Backup/Sub"}},
         0,
         {"getattr", "/Backup/Sub"}},
        {"the temporary's sync, then its stat",
         Work::backupOfANewFile,
         {{"fsync", "*.part"}},
         0,
         {"getattr", "*.part"}},
        {"the temporary's close, then the rename",
         Work::backupOfANewFile,
         {{"flush", "*.part"}},
         0,
         {"getattr", "*.part"}},
        {"the rename, then the folder's sync",
         Work::backupOfANewFile,
         {{"rename", "*.part"}},
         0,
         {"fsyncdir", "/Backup/Sub"}},
        {"a failed sync, then the close, then the temporary's removal",
         Work::backupOfANewFile,
         {{"fsync", "*.part"}},
         EIO,
         {"getattr", "*.part"}},
        {"a failed stat, then the close, then the temporary's removal",
         Work::backupOfANewFile,
         {{"fsync", "*.part"}, {"getattr", "*.part"}},
         EIO,
         {"getattr", "*.part"}},
        {"a failed close, then the temporary's removal",
         Work::backupOfANewFile,
         {{"flush", "*.part"}},
         EIO,
         {"getattr", "*.part"}},
        {"a failed chmod, then the close, then the temporary's removal",
         Work::backupOverAFile,
         {{"chmod", "*.part"}},
         EPERM,
         {"getattr", "*.part"}},
        {"the walk's open of a folder, then its look, the listing's look and the first read",
         Work::walk,
         {{"opendir", "/Lib"}},
         0,
         {"readdir", "/Lib"}},
        {"a failed look at a file to read, then the look at the next",
         Work::reads,
         {{"getattr", "/Src/a.osnl"}},
         EIO,
         {"getattr", "/Src"}},
    };

    // How long each call is held: a missing move shows as the job still for at least this long
    // when the next call arrives, and a move as the job moved since the call before returned.
    constexpr int heldMs = 300;
    const Folders folders;
    const auto library = KRLibraryEntries::walk(folders.library, [] { return false; });

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KRStalledShare share;
        ASSERT_TRUE(share.isMounted()) << share.getError();
        const auto below = prepare(c.work, share.getBackingFolder());

        // The pool goes before its job, and the share lets every call go before either.
        FunctionJob job(jobOf(c.work, share.getMountFolder(), folders, library, [] { return false; }));
        KRThreadPool pool;
        const KRStalledShare::ScopedRelease released(share);
        const auto sinceMoved = [&pool, &job] { return pool.getMillisecondsSinceMoved(&job); };
        share.holdEach(below, sinceMoved);
        pool.addJob(&job, false);

        // The calls before the one held go on at once.
        size_t numLed = 0;
        std::vector<std::string> seen;
        std::optional<KRStalledShare::HeldCall> call;

        while ((call = share.waitForHeld()).has_value())
        {
            seen.push_back(describe(*call));

            if (c.held[numLed].matches(*call) && ++numLed == c.held.size())
                break;

            share.answerHeld();
        }

        ASSERT_TRUE(call.has_value()) << "no such call; the calls were: " << ::testing::PrintToString(seen);
        ASSERT_TRUE(KRWait::until([&] { return sinceMoved() >= heldMs; }));
        share.answerHeld(c.error);

        // Each call after it is held as long, so that a call made without a move before it shows too.
        while ((call = share.waitForHeld()).has_value() && !c.next.matches(*call))
        {
            seen.push_back(describe(*call));
            ASSERT_TRUE(KRWait::until([&] { return sinceMoved() >= heldMs; }));
            share.answerHeld();
        }

        ASSERT_TRUE(call.has_value())
            << "no such next call; the calls were: " << ::testing::PrintToString(seen);

        // Moved after the call before returned: then still for no longer than since that return.
        const auto sinceAnswered =
            (int)std::chrono::duration_cast<std::chrono::milliseconds>(call->arrived - share.lastAnswered())
                .count();
        EXPECT_LT(call->probed, sinceAnswered + heldMs / 2)
            << "the job had not moved since " << (call->probed - sinceAnswered)
            << " ms before the call before it returned; the calls were: " << ::testing::PrintToString(seen);

        share.endHoldingEach();
        EXPECT_TRUE(KRWait::until([&] { return job.done.load(); }));
    }
}

// A copy stopped while the create of its temporary is held writes nothing once the share answers,
// and asks nothing more of the share than the close and removal of that temporary: no write,
// least of all a look at whether the folder may be written, for a reason no one is shown.
TEST(ShareCallsThreads, ACopyStoppedWhileItsCreateIsHeldWritesNothingAndAsksNothingMore)
{
    juce::String whyNot;
    if (!KRStalledShare::isAvailable(whyNot))
        GTEST_SKIP() << whyNot;

    const Folders folders;
    const auto library = KRLibraryEntries::walk(folders.library, [] { return false; });
    KRStalledShare share;
    ASSERT_TRUE(share.isMounted()) << share.getError();
    prepare(Work::backupOfANewFile, share.getBackingFolder());

    std::atomic<bool> stopped{false};
    FunctionJob job(jobOf(Work::backupOfANewFile, share.getMountFolder(), folders, library,
                          [&stopped] { return stopped.load(); }));
    KRThreadPool pool;
    const KRStalledShare::ScopedRelease released(share);
    share.holdEach("Backup");
    pool.addJob(&job, false);

    std::vector<std::string> afterTheStop;
    answerEachUntil(
        share, [&job] { return job.done.load(); },
        [&](const KRStalledShare::HeldCall& call)
        {
            if (stopped)
                afterTheStop.push_back(describe(call));
            else if (call.operation == "create")
                stopped = true;

            return 0;
        });

    ASSERT_TRUE(stopped.load()) << "no create was held";

    for (const auto& call : afterTheStop)
    {
        const auto isTheTemporarys = juce::String(call).endsWith(".part");
        EXPECT_TRUE(isTheTemporarys && (call.rfind("flush ", 0) == 0 || call.rfind("getattr ", 0) == 0 ||
                                        call.rfind("unlink ", 0) == 0))
            << "asked after the stop: " << call;
    }

    EXPECT_TRUE(share.getBackingFolder()
                    .getChildFile("Backup/Sub")
                    .findChildFiles(juce::File::findFilesAndDirectories, false, "*")
                    .isEmpty())
        << "a temporary or copy is left";
}

// A program started while a walk is under way (a host may start one at any moment) inherits none
// of its descriptors, at any moment: the folder it opened and the listing's own copy of it, looked
// at each time the walk waits for the share.
TEST(KRLibraryEntries, EveryDescriptorOfTheWalkIsClosedOnExecAtAnyMoment)
{
    juce::String whyNot;
    if (!KRStalledShare::isAvailable(whyNot))
        GTEST_SKIP() << whyNot;

    KRStalledShare share;
    ASSERT_TRUE(share.isMounted()) << share.getError();
    const auto below = prepare(Work::walk, share.getBackingFolder());
    const auto folder = share.getMountFolder().getChildFile(below);

    std::atomic<bool> walked{false};
    share.holdEach(below);
    std::thread walk(
        [&]
        {
            KRLibraryEntries::walk(folder, [] { return false; });
            walked = true;
        });
    const KRStalledShare::ScopedRelease released(share);

    auto mostOnTheFolder = 0;
    answerEachUntil(
        share, [&walked] { return walked.load(); },
        [&](const KRStalledShare::HeldCall& call)
        {
            const auto open = descriptorsOn(folder);

            for (const auto descriptor : open)
                EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0)
                    << "descriptor " << descriptor << " while the share holds " << describe(call);

            mostOnTheFolder = std::max(mostOnTheFolder, (int)open.size());
            return 0;
        });

    share.release();
    walk.join();
    EXPECT_GE(mostOnTheFolder, 2) << "the folder and the listing's copy of it";
}
