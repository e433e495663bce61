// Jobs that cannot go on, seen from the user's side: an import queued behind a pool full of
// backups onto a slow share, whose box must still let the user stop waiting; instances whose
// imports are stuck on a share that stopped answering, which must end without waiting for them;
// and a backup that moves on a slow share, which its instance still waits for as it ends.

#include "library/KRLibraryFixture.h"

#include "core/KRThreadPool.h"
#include "support/KRMessageLoop.h"
#include "support/KRStalledShare.h"
#include "support/KRUiTestHelpers.h"
#include "support/KRX11.h"
#include "ui/toolkit/KREditor.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace
{
/** A backup folder of its own on the share for each backup. */
juce::File backupFolder(const KRStalledShare& share, int i)
{
    const auto name = "Backup " + juce::String(i);
    share.getBackingFolder().getChildFile(name).createDirectory();
    return share.getMountFolder().getChildFile(name);
}

/** How many hidden temporary files of a copy there are below folder. */
int temporariesBelow(const juce::File& folder)
{
    return folder.findChildFiles(juce::File::findFiles, true, ".*").size();
}

/** Whether a backup into folder (on the share) has copied its first file. */
bool hasBegun(const juce::File& folder)
{
    return folder.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, true, "*.osnl")
               .size() > 0;
}
} // namespace

class WaitingJobsThreads : public LibraryFixture
{
protected:
    void SetUp() override
    {
        juce::String whyNot;
        if (!KRStalledShare::isAvailable(whyNot))
            GTEST_SKIP() << whyNot;

        ASSERT_TRUE(KRWait::until([] { return KRThreadPool::reclaimLeftBehind() == 0; }))
            << "a pool left behind by an earlier test";
    }

    /** Makes every request the share gets answer only after minMs to maxMs, as a slow share. */
    static void slowDown(KRStalledShare& share, int minMs, int maxMs)
    {
        for (auto kind : KRStalledShare::allKinds)
            share.delay(kind, minMs, maxMs);
    }
};

/** With the pool's cap full of backups onto a slow share (they move, so they hold their places),
    another instance's import waits for a place. Its box, as the user sees it in the editor, lets
    the user stop waiting once it has waited as long as for a job that does not move, and the
    stop takes the import off the queue at once: its box closes, and it never starts nor writes. */
TEST_F(WaitingJobsThreads, AnImportQueuedBehindMovingBackupsOffersTheStopWhichTakesItOffTheQueue)
{
    const auto cap = KRThreadPool::getMaxRunningJobs();

    // Declared before the share: their jobs may still write there if the test ends early.
    std::vector<std::unique_ptr<KRTestInstance>> backers;
    KRStalledShare share;
    ASSERT_TRUE(share.isMounted()) << share.getError();

    // Each backup copies the 41 presets installed at the first start, a dozen requests each:
    // minutes of work, every request answered within a fraction of a second.
    slowDown(share, 100, 300);

    for (int i = 0; i < cap; ++i)
        backers.emplace_back(std::make_unique<KRTestInstance>())
            ->manager.libraryManager->startExport(backupFolder(share, i));

    for (int i = 0; i < cap; ++i)
        ASSERT_TRUE(KRWait::until(
            [&] { return hasBegun(share.getBackingFolder().getChildFile("Backup " + juce::String(i))); }))
            << "backup " << i << " did not begin";

    auto reads = std::make_shared<std::atomic<int>>(0);
    library().readImportedFile = [reads](const juce::File& file)
    {
        ++*reads;
        return KRXmlFile::read(file);
    };

    KREditor editor(instance->processor);
    const KRUiTest::OnDesktop shown(editor);
    const auto local = writeFile(
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Incoming/Local.osnl"),
        "<KROstinelTag/>");
    library().startImport({local});

    ASSERT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::importing});
    auto& box = *popups().popups.back();
    ASSERT_TRUE(KRWait::until([&box] { return box.isShowing(); }));
    EXPECT_TRUE(KRWait::until([&box] { return box.stopButton != nullptr; }))
        << "the box of an import waiting for a place never let the user stop waiting";
    ASSERT_EQ(reads->load(), 0) << "the import started: a backup was taken for stuck";
    ASSERT_EQ(instance->manager.threadPool->getNumJobs(), cap + 1);

    KRX11::pressKey(editor, KRX11::escapeKey);
    KRMessageLoop::runUntilIdle();
    EXPECT_TRUE(popupTypes().empty()) << "the box is still up";
    EXPECT_EQ(instance->manager.threadPool->getNumJobs(), cap) << "the import is still queued";

    // The backups end with their instances; the import never ran, before or after.
    backers.clear();
    finishJobs();
    EXPECT_EQ(reads->load(), 0);
    EXPECT_FALSE(presetsFolder().getChildFile("Local.osnl").exists());
    EXPECT_TRUE(popupTypes().empty());
}

/** Instances whose imports are stuck in a read on a share that stopped answering, twice as many
    as the pool runs at once, end one after the other on one thread, the last user of the pool
    last: none waits for a job that has not moved for as long as its box waits before it offers
    to stop waiting, so they all end within the time one instance may wait. Once the share
    answers, the jobs end without writing anything. */
TEST_F(WaitingJobsThreads, InstancesWhoseImportsAreStuckEndTogetherWithoutWaitingForThem)
{
    const auto numInstances = 2 * KRThreadPool::getMaxRunningJobs();

    // Declared before the share: their jobs may still read there if the test ends early.
    std::vector<std::unique_ptr<KRTestInstance>> importers;
    std::vector<KRPopupController::SinceMoved> boxes;
    KRStalledShare share;
    ASSERT_TRUE(share.isMounted()) << share.getError();
    const KRStalledShare::ScopedRelease releaseWhateverHappens(share);

    share.stall(KRStalledShare::Call::read);

    for (int i = 0; i < numInstances; ++i)
    {
        const auto name = "Stuck " + juce::String(i) + ".osnl";
        writeFile(share.getBackingFolder().getChildFile(name), "<KROstinelTag/>");

        auto& library = *importers.emplace_back(std::make_unique<KRTestInstance>())->manager.libraryManager;
        library.onImportStarted = [&boxes](KRLibraryManager::WaitingJob job)
        { boxes.push_back(job.sinceMoved); };
        library.startImport({share.getMountFolder().getChildFile(name)});
    }

    // Those beyond the cap start once the first have been stuck for a while; then every box
    // would offer to stop waiting.
    ASSERT_TRUE(share.waitUntilStalled(numInstances)) << share.numStalled() << " imports reached their read";
    ASSERT_TRUE(KRWait::until(
        [&]
        {
            return std::all_of(boxes.begin(), boxes.end(),
                               [](const auto& sinceMoved)
                               { return sinceMoved() >= KRPopupController::stopOfferedAfterMs; });
        }));

    // Waiting for each stuck job, they took the time a job has to stop each: 16 s for eight. All
    // of them together may take no more than one instance's wait, and as long again for a
    // loaded machine.
    const auto start = juce::Time::getMillisecondCounter();
    {
        const DeadlockWatchdog watchdog(std::chrono::seconds(120));
        importers.clear();
        instance.reset();
    }
    const auto took = juce::Time::getMillisecondCounter() - start;
    EXPECT_LT(took, (juce::uint32)(2 * KRLibraryManager::jobStopTimeoutMs))
        << "the instances waited for their stuck imports";
    EXPECT_EQ(KRThreadPool::reclaimLeftBehind(), 1) << "the pool waits for its stuck workers";

    share.release();
    EXPECT_TRUE(KRWait::until([] { return KRThreadPool::reclaimLeftBehind() == 0; }))
        << "the jobs did not end once the share answered";
    EXPECT_TRUE(KRDelivery::everythingWaiting());
    EXPECT_EQ(presetsFolder().findChildFiles(juce::File::findFiles, false, "*Stuck*").size(), 0)
        << "a stuck import wrote once released";
}

/** A backup onto a share that answers every request late, but answers: it moves, so its instance
    ending (the pool's last user) waits for it, and it stops within that wait, between two calls,
    leaving no temporary file, and the pool goes with no worker left behind. */
TEST_F(WaitingJobsThreads, ABackupThatMovesOnASlowShareStopsCleanlyWithinItsInstancesEnd)
{
    KRStalledShare share;
    ASSERT_TRUE(share.isMounted()) << share.getError();
    slowDown(share, 100, 300);

    const auto backup = backupFolder(share, 0);
    library().startExport(backup);
    ASSERT_TRUE(KRWait::until([&] { return hasBegun(share.getBackingFolder().getChildFile("Backup 0")); }))
        << "the backup did not begin";

    {
        const DeadlockWatchdog watchdog(std::chrono::seconds(60));
        instance.reset();
    }

    EXPECT_EQ(KRThreadPool::reclaimLeftBehind(), 0) << "the instance did not wait for its backup that moved";
    EXPECT_EQ(temporariesBelow(share.getBackingFolder()), 0);
}
