#include "library/KRLibraryFixture.h"
#include "support/KRStalledShare.h"
#include "support/KRUiTestHelpers.h"
#include "ui/toolkit/KREditor.h"

#include <atomic>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** A preset file far too large to copy while a test waits: 16 GiB, sparse, so it takes no room
    on the disk. A job copying it ends only by stopping. (A FIFO would never end, but nothing
    opens one.) */
class EndlessFile
{
public:
    explicit EndlessFile(const juce::File& f) : file(f)
    {
        file.getParentDirectory().createDirectory();
        const auto fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

        if (fd < 0 || ::ftruncate(fd, (off_t)16 << 30) != 0)
            ADD_FAILURE() << "no large file at " << file.getFullPathName();

        if (fd >= 0)
            ::close(fd);
    }

    ~EndlessFile() { file.deleteFile(); }

    /** Whether a copy of it is under way into folder: its temporary file there has begun to fill. */
    bool isBeingCopiedInto(const juce::File& folder) const
    {
        for (const auto& f : folder.findChildFiles(juce::File::findFiles, true, "*"))
            if (f.getFileName().startsWith("." + file.getFileName()) && f.getSize() > 0)
                return true;

        return false;
    }

    const juce::File file;
};
} // namespace

/** The library used from the threads that reach it at once: the message thread (the editor, posted
    MIDI preset functions), the audio thread (a learned undo, holding the callback lock) and a
    host's state threads. */
class LibraryThreads : public LibraryFixture
{
protected:
    LibraryThreads() { instance->processor.prepareToPlay(48000.0, 64); }

    /** Runs work on a thread of its own while it holds the processor's callback lock, as the audio
        thread does, with the message thread's call under way: the work starts once the call is
        seen holding the library lock, or once the call has returned without being seen so (it
        holds the lock for moments only). Returns once both are done. None of the calls waits for
        the callback lock; one that did would wait for this thread, and the watchdog would say so. */
    void whileAudioThreadHoldsTheCallbackLock(std::function<void()> work,
                                              std::function<void()> messageThreadCall)
    {
        const DeadlockWatchdog watchdog(std::chrono::seconds(30));
        std::atomic<bool> holding{false}, callStarted{false}, callReturned{false};

        std::thread audio(
            [&]
            {
                const juce::ScopedLock cl(instance->processor.getCallbackLock());
                holding = true;

                while (!callStarted)
                    std::this_thread::yield();

                while (!callReturned && library().libraryLock.tryEnter())
                {
                    library().libraryLock.exit();
                    std::this_thread::yield();
                }

                work();
            });

        while (!holding)
            std::this_thread::yield();

        callStarted = true;
        messageThreadCall();
        callReturned = true;
        audio.join();
    }

    void mapUndoToNote(int note)
    {
        auto& mappings = instance->mappings;
        const auto index = mappings.getControllerWithName("Undo")->index;
        mappings.setControllerNote(index, note);
        mappings.setCCModeActiveWithIndex(index, false);
    }

    void processBlockWithNote(int note)
    {
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)100), 0);
        instance->processor.processBlock(buffer, midi);
    }
};

TEST_F(LibraryThreads, ALearnedUndoOnTheAudioThreadNeverWaitsForARecall)
{
    sequencer().setDryWet(0.25, false);
    library().quickPresetClicked(3); // stores dry/wet 0.25

    auto& history = instance->manager.actionManager;
    history.startAction();
    sequencer().setDryWet(0.75, false);
    history.endAction();
    mapUndoToNote(60);

    whileAudioThreadHoldsTheCallbackLock([this] { processBlockWithNote(60); },
                                         [this] { library().quickPresetClicked(3); });

    // The undo ran first (the recall waited for the block), then the recall.
    EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.25);
    EXPECT_TRUE(library().getQuickPresetsState()[3].loaded);
}

TEST_F(LibraryThreads, ARecallWorksOnACopyWhileAHostReplacesTheSnapshots)
{
    sequencer().setDryWet(0.25, false);
    library().quickPresetClicked(5);
    juce::MemoryBlock state;
    instance->processor.getStateInformation(state);
    sequencer().setDryWet(0.75, false);

    whileAudioThreadHoldsTheCallbackLock(
        [&] { instance->processor.setStateInformation(state.getData(), (int)state.getSize()); },
        [this] { library().quickPresetClicked(5); });

    EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.25);
    EXPECT_TRUE(library().getQuickPresetsState()[5].occupied);
}

TEST_F(LibraryThreads, HostStateCallsRaceSlotStoresAndClearsSafely)
{
    // A state with a stored slot to load back while the message thread changes the slots.
    library().quickPresetClicked(0);
    juce::MemoryBlock loadable;
    instance->processor.getStateInformation(loadable);

    const DeadlockWatchdog watchdog(std::chrono::seconds(120));
    std::atomic<bool> hostDone{false};
    std::thread host(
        [&]
        {
            for (int save = 1; save <= 200; ++save)
            {
                juce::MemoryBlock block;
                instance->processor.getStateInformation(block);
                EXPECT_NE(juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize()),
                          nullptr);

                if (save % 8 == 0)
                    instance->processor.setStateInformation(loadable.getData(), (int)loadable.getSize());
            }

            hostDone = true;
        });

    for (int round = 0; !hostDone; ++round)
    {
        const auto slot = (juce::uint8)(round % 16);
        library().quickPresetClicked(slot);
        library().clearQuickPreset((juce::uint8)((slot + 7) % 16));

        if (round % 20 == 19)
            library().clearAllQuickPresets();
    }

    host.join();

    // The notifications the host thread queued reach the instance while it exists.
    EXPECT_TRUE(KRDelivery::everythingWaiting());
}

TEST_F(LibraryThreads, DeletingAnInstanceStopsItsExportAndDropsWhatItPosted)
{
    for (int i = 0; i < 20; ++i)
        writeFile(presetsFolder().getChildFile("Bulk").getChildFile("File " + juce::String(i) + ".osnl"),
                  "<KROstinelTag/>");
    const EndlessFile endless(presetsFolder().getChildFile("Bulk").getChildFile("Endless.osnl"));

    const auto destination =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Backup");
    destination.deleteRecursively();
    destination.createDirectory();

    library().startExport(destination);

    // Once the job is copying the file that never ends, the instance goes.
    ASSERT_TRUE(KRWait::until([&] { return endless.isBeingCopiedInto(destination); }))
        << "the job never got to it";

    instance.reset();

    // The instance was the pool's last user: a job still running would keep the pool waiting.
    EXPECT_TRUE(KRWait::until([] { return KRThreadPool::reclaimLeftBehind() == 0; }))
        << "the job did not stop when the instance went";

    // The cut copy left neither its target nor its temporary file.
    const auto backupFiles = [&destination]
    {
        juce::StringArray paths;
        for (const auto& f : destination.findChildFiles(juce::File::findFiles, true, "*"))
            paths.add(f.getRelativePathFrom(destination));
        paths.sort(false);
        return paths.joinIntoString("\n");
    };
    const auto copied = backupFiles();
    EXPECT_FALSE(copied.contains("Endless")) << copied;

    // What the job posted (progress, popups) finds the instance gone.
    EXPECT_TRUE(KRDelivery::everythingWaiting());
    EXPECT_EQ(backupFiles(), copied);
}

namespace
{
/** Every file below the presets folder, hidden temporary ones too. */
juce::String presetFiles()
{
    juce::StringArray paths;
    for (const auto& f : presetsFolder().findChildFiles(juce::File::findFiles, true, "*"))
        paths.add(f.getRelativePathFrom(presetsFolder()));
    paths.sort(false);
    return paths.joinIntoString("\n");
}

/** Reads of imported files that block until released, as on a share that stopped answering. Each
    reader goes with its job, so that once the test drops its own token the jobs' end shows as
    jobsAlive expiring. Going, it releases the reads: declared after the instances, it releases
    them before the instances go, also when an assertion fails. */
struct HeldReads
{
    ~HeldReads() { release->signal(); }

    /** Makes the library's reads of imported files count themselves and wait for the release. */
    void holdReadsOf(KRLibraryManager& library) const
    {
        library.readImportedFile = [release = release, reading = reading, token = token](const juce::File&)
        {
            ++*reading;
            release->wait(-1);
            return std::make_unique<juce::XmlElement>("KROstinelTag");
        };
    }

    const std::shared_ptr<juce::WaitableEvent> release = std::make_shared<juce::WaitableEvent>(true);
    const std::shared_ptr<std::atomic<int>> reading = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<int> token = std::make_shared<int>(0);
    const std::weak_ptr<int> jobsAlive = token;
};
} // namespace

/** An instance closing while its import is stuck in a read, as on a network share that went away:
    with another user of the thread pool left, or as its last user, whose pool then goes too; in
    the import's first pass, or in the replacement the user said YES to, which reads and copies on
    the pool just as well: the answer returns at once, whatever the files do. */
struct StuckImport
{
    bool lastUser;
    bool whenReplacing;
};

class StuckImportThreads : public LibraryThreads, public ::testing::WithParamInterface<StuckImport>
{
};

TEST_P(StuckImportThreads, TheCloseWaitsOnlyTheJobsTimeKillsNoWorkerAndTheJobWritesNothingOnceReleased)
{
    ASSERT_TRUE(KRWait::until([] { return KRThreadPool::reclaimLeftBehind() == 0; }))
        << "a pool left behind by an earlier test";

    const auto [lastUser, whenReplacing] = GetParam();
    std::optional<juce::SharedResourcePointer<KRThreadPool>> otherUser;
    if (!lastUser)
        otherUser.emplace();

    const auto incoming =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Incoming");
    const auto first = writeFile(incoming.getChildFile("First.osnl"), "<KROstinelTag/>");
    const auto stuck = writeFile(incoming.getChildFile("Stuck.osnl"), "<KROstinelTag/>");
    const auto last = writeFile(incoming.getChildFile("Last.osnl"), "<KROstinelTag/>");

    // Replaced, the three are presets already, and the question asks about them all.
    if (whenReplacing)
        for (const auto& f : {first, stuck, last})
            writeFile(presetsFolder().getChildFile(f.getFileName()), "<KROstinelTag old=\"1\"/>");

    // The second file's read blocks until released, once armed. The reader goes with the job, so
    // the job's end shows as its token expiring; a worker stopped by force would never get there.
    juce::WaitableEvent reading, release;
    std::atomic<bool> armed{!whenReplacing};
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> jobAlive = token;
    library().readImportedFile = [&reading, &release, &armed, stuck, token](const juce::File& file)
    {
        if (file == stuck && armed)
        {
            reading.signal();
            release.wait(-1);
        }
        return std::make_unique<juce::XmlElement>("KROstinelTag");
    };
    token.reset();

    library().startImport({first, stuck, last});

    if (whenReplacing)
    {
        finishJobs();
        ASSERT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::confirmReplacePresets});
        armed = true;

        // The answer only starts a job: a copy on the message thread would hang here, and the
        // watchdog would say so.
        const DeadlockWatchdog watchdog(std::chrono::seconds(60));
        popups().removeWithType(KRPopupType::confirmReplacePresets, 1);
    }

    ASSERT_TRUE(reading.wait(30000)) << "the job never reached the stuck file";
    ASSERT_EQ(presetsFolder().getChildFile("First.osnl").loadFileAsString(), "<KROstinelTag/>")
        << "the first file was copied before";

    const auto start = juce::Time::getMillisecondCounter();
    {
        const DeadlockWatchdog watchdog(std::chrono::seconds(60));
        instance.reset();
    }

    // The job has 2 s to stop; waiting for the read, and then for the pool's workers, took
    // half a minute and ended with the worker killed and the process aborted.
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 10000u);
    EXPECT_FALSE(jobAlive.expired()) << "the job is still in its read";
    EXPECT_EQ(KRThreadPool::reclaimLeftBehind(), lastUser ? 1 : 0)
        << "the last user's pool waits for its stuck worker; a pool still in use keeps it";

    const auto files = presetFiles();
    const auto folderTime = presetsFolder().getLastModificationTime();
    const auto textOfTheRest = []
    {
        return presetsFolder().getChildFile("Stuck.osnl").loadFileAsString() + "|" +
               presetsFolder().getChildFile("Last.osnl").loadFileAsString();
    };
    const auto restBefore = textOfTheRest();
    release.signal();

    ASSERT_TRUE(KRWait::until([&jobAlive] { return jobAlive.expired(); })) << "the job ended once released";
    ASSERT_TRUE(KRWait::until([] { return KRThreadPool::reclaimLeftBehind() == 0; }))
        << "the pool left behind, its workers all ended, was deleted";

    // Neither the stuck file nor the next one was written, and nothing posted reaches anyone.
    EXPECT_TRUE(KRDelivery::everythingWaiting());
    EXPECT_EQ(presetFiles(), files);
    EXPECT_EQ(textOfTheRest(), restBefore);
    EXPECT_EQ(presetsFolder().getLastModificationTime(), folderTime)
        << "nothing was created or removed there";
}

INSTANTIATE_TEST_SUITE_P(, StuckImportThreads,
                         ::testing::Values(StuckImport{true, false}, StuckImport{false, false},
                                           StuckImport{true, true}, StuckImport{false, true}),
                         [](const auto& param)
                         {
                             return std::string(param.param.lastUser ? "LastUser" : "PoolKeptByAnother") +
                                    (param.param.whenReplacing ? "WhenReplacing" : "");
                         });

/** Imports from a share that stopped answering, more of them than the pool runs jobs at once, from
    several instances (a user clicks Import again when nothing seems to happen), some of which
    end meanwhile, giving their stuck jobs up: a later instance's import and export of local
    files run and complete all the same, while the reads stay stuck. The pool's threads grow
    only by the stuck jobs; once the reads return, every one of them ends. */
TEST_F(LibraryThreads, ImportsStuckOnAShareHoldBackNoImportOrExportOfAnotherInstance)
{
    ASSERT_TRUE(KRWait::until([] { return KRThreadPool::reclaimLeftBehind() == 0; }))
        << "a pool left behind by an earlier test";
    auto& pool = instance->manager.threadPool.get();
    ASSERT_TRUE(KRWait::until([&pool] { return pool.getNumThreads() == 0; }))
        << "a worker left by an earlier test";

    const auto cap = KRThreadPool::getMaxRunningJobs();
    const auto numStuck = cap + 1;
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto share = home.getChildFile("Share");
    share.deleteRecursively();

    std::vector<std::unique_ptr<KRTestInstance>> stuckOnes;
    HeldReads held;
    const auto& reading = held.reading;
    const auto& jobsAlive = held.jobsAlive;

    for (int i = 0; i < numStuck; ++i)
    {
        auto& other = *stuckOnes.emplace_back(std::make_unique<KRTestInstance>())->manager.libraryManager;
        held.holdReadsOf(other);
        other.startImport(
            {writeFile(share.getChildFile("Stuck " + juce::String(i) + ".osnl"), "<KROstinelTag/>")});
    }

    held.token.reset();

    // Each import beyond the cap starts once those before it have been stuck for a while.
    ASSERT_TRUE(KRWait::until([&] { return *reading == numStuck; }))
        << *reading << " of " << numStuck << " imports reached their read";

    // Two of those instances end: each waits its jobs' time for its stuck job and gives it up.
    for (int i = 0; i < 2; ++i)
    {
        const auto start = juce::Time::getMillisecondCounter();
        {
            const DeadlockWatchdog watchdog(std::chrono::seconds(60));
            stuckOnes.erase(stuckOnes.begin());
        }
        EXPECT_LT(juce::Time::getMillisecondCounter() - start, 10000u);
    }

    EXPECT_FALSE(jobsAlive.expired()) << "the jobs given up on are still in their reads";

    // A later instance imports a local file and exports into a local folder: both complete at
    // once, though more jobs are stuck than the pool runs at once.
    instance = std::make_unique<KRTestInstance>();
    const auto incoming = home.getChildFile("Incoming");
    incoming.deleteRecursively();
    const auto backup = home.getChildFile("Backup");
    backup.deleteRecursively();
    backup.createDirectory();

    // The threads grow only by the stuck jobs: besides them, at most as many as run at once and
    // one standing by while a job waits.
    auto mostThreads = 0;
    library().startExport(backup);
    library().startImport({writeFile(incoming.getChildFile("Local.osnl"), "<KROstinelTag/>")});
    EXPECT_TRUE(KRWait::until(
        [&]
        {
            mostThreads = std::max(mostThreads, pool.getNumThreads());
            return *library().exportProgress == 1.0 && *library().importProgress == 1.0 &&
                   popupTypes().empty();
        }))
        << "the import or the export waited for the stuck jobs";
    EXPECT_LE(mostThreads, cap + numStuck + 1);
    EXPECT_TRUE(presetsFolder().getChildFile("Local.osnl").existsAsFile());
    EXPECT_TRUE(backup.getChildFile("Factory/INIT.osnl").existsAsFile());
    EXPECT_EQ(*reading, numStuck) << "no stuck read returned meanwhile";
    EXPECT_FALSE(jobsAlive.expired());

    // A thread for each stuck job and none else: the import and export have ended, no job waits.
    EXPECT_TRUE(KRWait::until([&pool, numStuck] { return pool.getNumThreads() == numStuck; }))
        << pool.getNumThreads() << " threads";

    // Every instance goes with the reads still stuck, the pool with them; it is left behind,
    // and deleted once the reads return and its workers end.
    stuckOnes.clear();
    instance.reset();
    EXPECT_EQ(KRThreadPool::reclaimLeftBehind(), 1) << "the pool waits for its stuck workers";

    held.release->signal();
    EXPECT_TRUE(KRWait::until([&jobsAlive] { return jobsAlive.expired(); }))
        << "the jobs ended once released";
    EXPECT_TRUE(KRWait::until([] { return KRThreadPool::reclaimLeftBehind() == 0; }))
        << "the pool left behind, its workers all ended, was deleted";
    EXPECT_TRUE(KRDelivery::everythingWaiting());
}

/** Imports from a share that answers every read late, but answers: twice as many as the pool
    runs at once, from as many instances (the files are large enough that checking and copying
    each takes several reads). Each job moves at every read, the check of the file's content
    included, so none is taken for stuck: the share never serves more of them at once than the
    pool runs (one more at most, should one be taken for stuck after all), and all complete. */
TEST_F(LibraryThreads, ImportsFromAShareThatAnswersLateRunNoMoreAtOnceThanThePoolRuns)
{
    juce::String whyNot;
    if (!KRStalledShare::isAvailable(whyNot))
        GTEST_SKIP() << whyNot;

    ASSERT_TRUE(KRWait::until([] { return KRThreadPool::reclaimLeftBehind() == 0; }))
        << "a pool left behind by an earlier test";

    const auto cap = KRThreadPool::getMaxRunningJobs();
    const auto numImports = 2 * cap;
    const auto text =
        "<KROstinelTag><!--" + juce::String::repeatedString("x", 160 * 1024) + "--></KROstinelTag>";

    // Declared before the share: their jobs may still read there if the test ends early.
    std::vector<std::unique_ptr<KRTestInstance>> importers;
    KRStalledShare share;
    ASSERT_TRUE(share.isMounted()) << share.getError();

    for (int i = 0; i < numImports; ++i)
        writeFile(share.getBackingFolder().getChildFile("Slow " + juce::String(i) + ".osnl"), text);

    share.delay(KRStalledShare::Call::read, 300, 700);
    share.takeMostAtOnce(KRStalledShare::Call::read);

    for (int i = 0; i < numImports; ++i)
        importers.emplace_back(std::make_unique<KRTestInstance>())
            ->manager.libraryManager->startImport(
                {share.getMountFolder().getChildFile("Slow " + juce::String(i) + ".osnl")});

    // Each import takes seconds of reads, and a few imports run at once: far more than the usual
    // cap to wait for them all.
    const auto allImported = [&]
    {
        for (int i = 0; i < numImports; ++i)
            if (presetsFolder().getChildFile("Slow " + juce::String(i) + ".osnl").getSize() != text.length())
                return false;

        return instance->manager.threadPool->getNumJobs() == 0;
    };
    EXPECT_TRUE(KRWait::until(allImported, 6 * KRWait::defaultCapMs)) << "not every import completed";

    const auto mostAtOnce = share.takeMostAtOnce(KRStalledShare::Call::read);
    EXPECT_LE(mostAtOnce, cap + 1) << "the share served more imports at once than the pool runs";
    EXPECT_GE(mostAtOnce, 1);
}

/** Backups onto a share that answers every request late, but answers: its lookups as late as its
    opens, writes and syncs, from one more instance than the pool runs jobs at once. A backup
    makes several calls for each file (its folders, the look at the name, the temporary's create,
    write, sync, stat and close, the rename, the folder's sync), each one to three requests, and
    moves at each, so the box of a backup that runs never offers to stop waiting and the share
    never serves more backups at once than the pool runs; all complete. A call by a path would
    look up every folder of it on the share: a preset two folders down shows one. */
TEST_F(LibraryThreads, BackupsOntoAShareThatAnswersEveryCallLateAreNeverTakenForStuck)
{
    juce::String whyNot;
    if (!KRStalledShare::isAvailable(whyNot))
        GTEST_SKIP() << whyNot;

    ASSERT_TRUE(KRWait::until([] { return KRThreadPool::reclaimLeftBehind() == 0; }))
        << "a pool left behind by an earlier test";

    // A small library of two files, one of them two folders down, so that each backup takes seconds,
    // not minutes.
    for (const auto& f : factoryFolder().findChildFiles(juce::File::findFiles, false, "*"))
    {
        if (f.getFileName() != "INIT.osnl")
        {
            ASSERT_TRUE(f.deleteFile());
        }
    }
    writeFile(presetsFolder().getChildFile("Mine/Kits/Mine.osnl"), "<KROstinelTag/>");

    const auto cap = KRThreadPool::getMaxRunningJobs();
    const auto numBackups = cap + 1;

    // Declared before the share: their jobs may still write there if the test ends early.
    std::vector<std::unique_ptr<KRTestInstance>> backers;
    std::vector<KRPopupController::SinceMoved> boxes;
    KRStalledShare share;
    ASSERT_TRUE(share.isMounted()) << share.getError();

    const auto backupNamed = [](int i) { return "Backup " + juce::String(i); };
    for (int i = 0; i < numBackups; ++i)
        ASSERT_TRUE(share.getBackingFolder().getChildFile(backupNamed(i)).createDirectory());

    // Each request the kernel sends answers late, lookups included: a call of ours is one to three
    // requests (a create looks at the name first, a rename at both names), 0.4 to 2.1 s.
    for (auto kind : KRStalledShare::allKinds)
    {
        share.delay(kind, 400, 700);
        share.takeMostAtOnce(kind);
    }

    for (int i = 0; i < numBackups; ++i)
    {
        auto& library = *backers.emplace_back(std::make_unique<KRTestInstance>())->manager.libraryManager;
        library.onExportStarted = [&boxes, shown = library.onExportStarted](KRLibraryManager::WaitingJob job)
        {
            boxes.push_back(job.sinceMoved);
            shown(std::move(job));
        };
        library.startExport(share.getMountFolder().getChildFile(backupNamed(i)));
    }

    // The longest any box saw its job still, looked at as often as a box looks. The last backup
    // waits for a place while the others run, and its box may offer to stop that wait: only the
    // boxes of the backups that start at once are looked at.
    auto longestStill = 0;
    const auto allBackedUp = [&]
    {
        for (size_t i = 0; i < boxes.size() && (int)i < cap; ++i)
            longestStill = std::max(longestStill, boxes[i]());

        for (int i = 0; i < numBackups; ++i)
            for (const auto* name : {"Mine/Kits/Mine.osnl", "Factory/INIT.osnl"})
                if (!share.getBackingFolder().getChildFile(backupNamed(i)).getChildFile(name).existsAsFile())
                    return false;

        return instance->manager.threadPool->getNumJobs() == 0;
    };
    EXPECT_TRUE(KRWait::until(allBackedUp, 6 * KRWait::defaultCapMs)) << "not every backup completed";

    EXPECT_LT(longestStill, KRPopupController::stopOfferedAfterMs)
        << "a box offered to stop waiting for a backup that moved";

    for (auto kind : KRStalledShare::allKinds)
        EXPECT_LE(share.takeMostAtOnce(kind), cap)
            << "the share served more backups at once than the pool runs (kind " << (int)kind << ")";
}

/** Instances whose imports are stuck in a read and which the user stopped waiting for: each
    stopped job leaves its place to the next at once, and the instances, going one after another
    on one thread, wait for none of them again. */
TEST_F(LibraryThreads, InstancesWhoseStuckImportsWereStoppedEndWithoutWaitingForThemAgain)
{
    ASSERT_TRUE(KRWait::until([] { return KRThreadPool::reclaimLeftBehind() == 0; }))
        << "a pool left behind by an earlier test";

    constexpr int numInstances = 8;
    const auto incoming =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Incoming");
    std::vector<std::unique_ptr<KRTestInstance>> stopped;
    HeldReads held;
    const auto& reading = held.reading;
    const auto& jobsAlive = held.jobsAlive;
    std::vector<std::function<void()>> stops;
    const auto presetFilesBefore = presetFiles();

    for (int i = 0; i < numInstances; ++i)
    {
        auto& library = *stopped.emplace_back(std::make_unique<KRTestInstance>())->manager.libraryManager;
        held.holdReadsOf(library);
        library.onImportStarted = [&stops](KRLibraryManager::WaitingJob job) { stops.push_back(job.stop); };
        library.startImport(
            {writeFile(incoming.getChildFile("Stuck " + juce::String(i) + ".osnl"), "<KROstinelTag/>")});

        // Stopped once stuck in its read, as the user does when the box offers it.
        ASSERT_TRUE(KRWait::until([&] { return *reading == i + 1; })) << "import " << i << " did not start";
        ASSERT_EQ((int)stops.size(), i + 1);
        stops.back()();
    }

    held.token.reset();

    // Without the stopped jobs' time each, the wait would be eight times the jobs' time.
    const auto start = juce::Time::getMillisecondCounter();
    {
        const DeadlockWatchdog watchdog(std::chrono::seconds(60));
        stopped.clear();
    }
    EXPECT_LT(juce::Time::getMillisecondCounter() - start,
              (juce::uint32)(numInstances * KRLibraryManager::jobStopTimeoutMs / 2))
        << "the instances waited again for the jobs the user had stopped";

    EXPECT_FALSE(jobsAlive.expired()) << "the stopped jobs are still in their reads";
    held.release->signal();
    EXPECT_TRUE(KRWait::until([&jobsAlive] { return jobsAlive.expired(); }))
        << "the jobs ended once released";
    EXPECT_TRUE(KRDelivery::everythingWaiting());
    EXPECT_EQ(presetFiles(), presetFilesBefore);
}

namespace
{
/** Set in the environment of this test program run again as a child by the test below. */
constexpr const char* stuckChildVariable = "OSTINEL_STUCK_IMPORT_CHILD";

/** How a run of this test program ended: its exit code (-1 when it did not end by itself within
    the cap, or was ended by a signal) and what it wrote. */
struct ChildRun
{
    int exitCode = -1;
    juce::String output;
};

/** Runs this test program again, only for one test, with stuckChildVariable set. */
ChildRun runOneTestAsChild(const juce::String& testName)
{
    const juce::TemporaryFile log;
    auto program =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName().toStdString();
    auto filter = ("--gtest_filter=" + testName).toStdString();
    auto logPath = log.getFile().getFullPathName().toStdString();

    std::vector<std::string> variables;
    for (auto** v = environ; *v != nullptr; ++v)
        variables.emplace_back(*v);
    variables.push_back(std::string(stuckChildVariable) + "=1");

    std::vector<char*> env;
    for (auto& v : variables)
        env.push_back(v.data());
    env.push_back(nullptr);
    char* argv[] = {program.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const auto spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);

    ChildRun run;
    if (!spawned)
        return run;

    int status = 0;
    if (!KRWait::until([pid, &status] { return waitpid(pid, &status, WNOHANG) == pid; }, 60000))
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    else if (WIFEXITED(status))
    {
        run.exitCode = WEXITSTATUS(status);
    }

    run.output = log.getFile().loadFileAsString();
    return run;
}
} // namespace

TEST_F(LibraryThreads, TheProgramEndsCleanlyWhileTheLastInstancesImportIsStuckInARead)
{
    if (std::getenv(stuckChildVariable) == nullptr)
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto run = runOneTestAsChild(juce::String(test->test_suite_name()) + "." + test->name());

        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output;
        EXPECT_FALSE(run.output.contains("killing thread")) << run.output;
        return;
    }

    // The child: its import's read waits in the kernel for bytes that never come, as on a hung
    // network share, when the last instance goes and the program ends.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const auto incoming =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Incoming");
    const auto stuck = writeFile(incoming.getChildFile("Stuck.osnl"), "<KROstinelTag/>");

    juce::WaitableEvent reading;
    library().readImportedFile = [&reading, readEnd = pipeEnds[0]](const juce::File&)
    {
        reading.signal();
        char byte;
        juce::ignoreUnused(::read(readEnd, &byte, 1));
        return std::unique_ptr<juce::XmlElement>();
    };

    library().startImport({stuck});
    ASSERT_TRUE(reading.wait(30000)) << "the job never reached its read";

    const auto start = juce::Time::getMillisecondCounter();
    instance.reset();
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 10000u);
    EXPECT_EQ(KRThreadPool::reclaimLeftBehind(), 1) << "the pool waits for its stuck worker";
}

namespace
{
/** Runs work on a thread of its own that gets a processor only now and then, as a host thread may
    on a loaded machine: at the lowest priority, on one core, beside a thread that keeps that core
    busy for its first second. The message loop runs meanwhile, far ahead of it. [message thread] */
void runStarvedWhileTheMessageLoopRuns(const std::function<void()>& work)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);

    cpu_set_t oneCore;
    CPU_ZERO(&oneCore);
    for (size_t cpu = CPU_SETSIZE; cpu-- > 0;)
    {
        if (CPU_ISSET(cpu, &allowed))
        {
            CPU_SET(cpu, &oneCore);
            break;
        }
    }

    // The busy spell is bounded, so that a machine whose every core is taken still lets the
    // starved thread finish.
    std::atomic<bool> done{false};
    std::thread busy(
        [&]
        {
            pthread_setaffinity_np(pthread_self(), sizeof(oneCore), &oneCore);
            const auto end = juce::Time::getMillisecondCounter() + 1000;
            while (!done && juce::Time::getMillisecondCounter() < end)
                continue;
        });
    std::thread starved(
        [&]
        {
            pthread_setaffinity_np(pthread_self(), sizeof(oneCore), &oneCore);
            EXPECT_EQ(setpriority(PRIO_PROCESS, (id_t)gettid(), 19), 0);
            work();
            done = true;
        });

    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);

    starved.join();
    busy.join();
}
} // namespace

/** A host ends an instance on a thread of its own while the instance's export or import runs and
    its waiting message is up; the message thread runs all the while. The message's bar reads its
    value on a timer there: nothing it reads may go with the instance, whichever goes first. With
    no editor open (the message waits for one), and after an editor showed the message and closed,
    as a host closes the editor before it ends the instance. */
struct EndedWhileWaiting
{
    KRPopupType type;
    bool editorShowedIt;
};

class EndedWhileWaitingThreads : public LibraryThreads,
                                 public ::testing::WithParamInterface<EndedWhileWaiting>
{
protected:
    ~EndedWhileWaitingThreads() override { release->signal(); }

    /** Starts a transfer of the kind given that goes on until the library stops it. */
    void startEndlessTransfer(KRPopupType type)
    {
        if (type == KRPopupType::exporting)
        {
            library().startExport(destination);
            return;
        }

        // The read holds its job, as on a share that stopped answering, until the test lets go
        // once the instance has gone (which waits for it for the library's stop timeout).
        release->reset();
        library().readImportedFile = [release = release](const juce::File&)
        {
            release->wait(-1);
            return std::unique_ptr<juce::XmlElement>();
        };
        library().startImport({incoming});
    }

    const std::shared_ptr<juce::WaitableEvent> release = std::make_shared<juce::WaitableEvent>(true);

    const juce::File destination =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Backup");
    const juce::File incoming = writeFile(
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Incoming/In.osnl"),
        "<KROstinelTag/>");
};

TEST_P(EndedWhileWaitingThreads, NothingTheWaitingMessageShowsGoesWithTheInstance)
{
    const auto [type, editorShowedIt] = GetParam();

    destination.deleteRecursively();
    destination.createDirectory();
    const EndlessFile endless(presetsFolder().getChildFile("Bulk").getChildFile("Endless.osnl"));

    // The message thread reads what the bar shows every 30 ms; the ending thread, starved, may
    // take a while over each step of the ending.
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);

        if (instance == nullptr)
            instance = std::make_unique<KRTestInstance>();

        startEndlessTransfer(type);
        ASSERT_TRUE(KRWait::until(
            [&]
            {
                const auto types = popupTypes();
                return std::find(types.begin(), types.end(), type) != types.end();
            }))
            << "the waiting message never came";

        if (editorShowedIt)
        {
            KREditor editor(instance->processor);
            const KRUiTest::OnDesktop shown(editor);
            ASSERT_TRUE(popups().isShowing());
            for (const auto& popup : popups().popups)
                EXPECT_TRUE(popup->type != type || popup->progressBar->isShowing()) << "the bar runs";
            KRMessageLoop::runUntilIdle();
        }

        const DeadlockWatchdog watchdog(std::chrono::seconds(120));
        runStarvedWhileTheMessageLoopRuns([this] { instance.reset(); });
        release->signal();

        // The transfer stopped, and what the instance left for the message thread (its message
        // boxes among them) is handled before the next round.
        EXPECT_TRUE(KRWait::until([] { return KRThreadPool::reclaimLeftBehind() == 0; }));
        EXPECT_TRUE(KRDelivery::everythingWaiting());
    }
}

INSTANTIATE_TEST_SUITE_P(, EndedWhileWaitingThreads,
                         ::testing::Values(EndedWhileWaiting{KRPopupType::exporting, false},
                                           EndedWhileWaiting{KRPopupType::importing, false},
                                           EndedWhileWaiting{KRPopupType::exporting, true},
                                           EndedWhileWaiting{KRPopupType::importing, true}),
                         [](const auto& param)
                         {
                             return std::string(param.param.type == KRPopupType::exporting ? "Export"
                                                                                           : "Import") +
                                    (param.param.editorShowedIt ? "AfterAnEditorShowedIt" : "WithNoEditor");
                         });
