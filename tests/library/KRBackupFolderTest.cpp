#include "library/KRBackupFolder.h"
#include "library/KRLibraryEntries.h"

#include "core/KRThreadPool.h"
#include "support/KRFileModesHold.h"
#include "support/KRStalledShare.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <sys/stat.h>

/** A reason as the enumerator's number, in a failure's message. */
void PrintTo(KRBackupFolder::NotCopied reason, std::ostream* out)
{
    *out << "NotCopied " << (int)reason;
}

namespace
{
using NotCopied = KRBackupFolder::NotCopied;
using WhyNot = KRBackupFolder::WhyNot;

/** The reason alone, without what the system said. */
std::optional<NotCopied> reasonOf(const std::optional<WhyNot>& why)
{
    return why.has_value() ? std::optional<NotCopied>(why->reason) : std::nullopt;
}

/** A library of two presets, one in a subfolder, and a backup folder beside it, in a fresh folder
    that goes with the object, whatever modes a case gave its folders. */
struct TwoFolders
{
    TwoFolders()
    {
        EXPECT_TRUE(library.getChildFile("Sub").createDirectory().wasOk());
        EXPECT_TRUE(backup.createDirectory().wasOk());
        EXPECT_TRUE(library.getChildFile("Top.osnl").replaceWithText("top"));
        EXPECT_TRUE(library.getChildFile("Sub/Deep.osnl").replaceWithText("deep"));
    }

    ~TwoFolders()
    {
        for (const auto& folder : {backup, backup.getChildFile("Sub")})
            ::chmod(folder.getFullPathName().toRawUTF8(), 0755);

        root.deleteRecursively();
    }

    const juce::File root = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                .getNonexistentChildFile("BackupFolder", "", false);
    const juce::File library = root.getChildFile("Presets");
    const juce::File backup = root.getChildFile("Backup");
};

bool setMode(const juce::File& file, mode_t mode)
{
    return ::chmod(file.getFullPathName().toRawUTF8(), mode) == 0;
}

/** Makes the subfolder "Sub" in the backup folder, with these modes. */
std::function<bool(const juce::File&)> subfolderWithModes(mode_t mode)
{
    return [mode](const juce::File& backup) {
        return backup.getChildFile("Sub").createDirectory().wasOk() &&
               setMode(backup.getChildFile("Sub"), mode);
    };
}
} // namespace

// Each reason a backup gives for a file it did not copy is that of the call that failed: a folder
// that may be written but not read is not one that "cannot be written", and a subfolder that is
// there but cannot be opened is not one that "could not be made". File modes must hold for that:
// as root, the test thread gives up the capabilities that pass over them.
TEST(KRBackupFolder, EachReasonIsThatOfTheCallThatFailed)
{
    struct Case
    {
        const char* what;
        const char* relativePath;
        // Makes what the case needs; false where that cannot be done here.
        std::function<bool(const juce::File& backup)> prepare;
        std::optional<NotCopied> expected;
    };

    const Case cases[] = {
        {"nothing in the way", "Sub/Deep.osnl", [](const juce::File&) { return true; }, std::nullopt},
        {"a file that can be read at the copy's name", "Top.osnl",
         [](const juce::File& backup) { return backup.getChildFile("Top.osnl").replaceWithText("old"); },
         std::nullopt},
        {"a backup folder that may be written but not listed (0333)", "Top.osnl",
         [](const juce::File& backup) { return setMode(backup, 0333); }, NotCopied::folderNotOpened},
        {"someone else's backup folder that others may write into but not list (0733)", "Sub/Deep.osnl",
         [](const juce::File& backup) {
             return ::chown(backup.getFullPathName().toRawUTF8(), 65534, 65534) == 0 && setMode(backup, 0733);
         },
         NotCopied::folderNotOpened},
        {"a subfolder there that may be written but not listed", "Sub/Deep.osnl", subfolderWithModes(0333),
         NotCopied::folderNotOpened},
        {"a subfolder there without any permission", "Sub/Deep.osnl", subfolderWithModes(0),
         NotCopied::folderNotOpened},
        {"a subfolder there that may be listed but not searched", "Sub/Deep.osnl", subfolderWithModes(0666),
         NotCopied::notLookedAt},
        {"a backup folder that cannot be written, the file at its top", "Top.osnl",
         [](const juce::File& backup) { return setMode(backup, 0555); }, NotCopied::folderNotWritable},
        {"a backup folder that cannot be written, the subfolder missing", "Sub/Deep.osnl",
         [](const juce::File& backup) { return setMode(backup, 0555); }, NotCopied::folderNotWritable},
        {"a file where the subfolder would be", "Sub/Deep.osnl",
         [](const juce::File& backup) { return backup.getChildFile("Sub").replaceWithText("x"); },
         NotCopied::noFolderThere},
        {"a folder at the copy's name", "Top.osnl",
         [](const juce::File& backup) { return backup.getChildFile("Top.osnl").createDirectory().wasOk(); },
         NotCopied::noFileThere},
        {"a file that cannot be read at the copy's name", "Top.osnl",
         [](const juce::File& backup)
         {
             return backup.getChildFile("Top.osnl").replaceWithText("mine") &&
                    setMode(backup.getChildFile("Top.osnl"), 0);
         },
         NotCopied::unreadableThere},
    };

    juce::StringArray skipped;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TwoFolders folders;

        if (!c.prepare(folders.backup))
        {
            skipped.add(c.what);
            continue;
        }

        const KRFileModesHold modes;
        if (!modes.holds(folders.root))
        {
            GTEST_SKIP() << "file modes do not hold for this process: a file without permissions can be read";
        }

        const auto library = KRLibraryEntries::walk(folders.library, [] { return false; });
        ASSERT_EQ(library.getFiles(), juce::StringArray({"Sub/Deep.osnl", "Top.osnl"}));
        const KRBackupFolder backup(folders.backup, library);
        ASSERT_EQ(backup.getRefusal(), juce::String());

        EXPECT_EQ(reasonOf(backup.copy(folders.library.getChildFile(c.relativePath), c.relativePath,
                                       [] { return false; })),
                  c.expected);

        if (!c.expected.has_value())
        {
            EXPECT_EQ(folders.backup.getChildFile(c.relativePath).loadFileAsString(),
                      folders.library.getChildFile(c.relativePath).loadFileAsString());
        }
    }

    if (!skipped.isEmpty())
        GTEST_SKIP() << "The other cases ran; could not be made here (a file given to another user): "
                     << skipped.joinIntoString("; ");
}

// On a share that answers each call late, a backup's job is slow, not stuck: it tells the pool it
// moves as each call on the folder returns, so that the calls it makes one after another never
// add up to what a share that stopped answering would hold. The check of the chosen folder climbs
// from it to the root; once a call of that climb, held long, returns, the job has moved when it
// reaches its next call on the share (the copy's open of the folder, held too).
TEST(KRBackupFolder, TheJobMovesAsEachCallOnTheFolderReturns)
{
    juce::String whyNot;
    if (!KRStalledShare::isAvailable(whyNot))
        GTEST_SKIP() << whyNot;

    const TwoFolders folders;
    const auto library = KRLibraryEntries::walk(folders.library, [] { return false; });
    KRStalledShare share;
    ASSERT_TRUE(share.isMounted()) << share.getError();
    ASSERT_TRUE(share.getBackingFolder().getChildFile("Backup").createDirectory().wasOk());

    struct BackupJob : juce::ThreadPoolJob
    {
        explicit BackupJob(std::function<void()> backupToRun)
            : juce::ThreadPoolJob("backup"), backup(std::move(backupToRun))
        {
        }

        JobStatus runJob() override
        {
            backup();
            done = true;
            return jobHasFinished;
        }

        const std::function<void()> backup;
        std::atomic<bool> done{false};
    } job(
        [&]
        {
            const KRBackupFolder backup(share.getMountFolder().getChildFile("Backup"), library);
            backup.copy(folders.library.getChildFile("Top.osnl"), "Top.osnl", [] { return false; });
        });

    KRThreadPool pool;
    const KRStalledShare::ScopedRelease released(share);
    // Far above what a loaded machine adds between a call returning and the next one being held.
    constexpr int heldMs = 3000;

    share.stall(KRStalledShare::Call::lookup, "Backup");
    share.stall(KRStalledShare::Call::open, "Backup");
    share.takeMostAtOnce(KRStalledShare::Call::open);
    pool.addJob(&job, false);
    ASSERT_TRUE(share.waitUntilStalled(1));
    ASSERT_TRUE(KRWait::until([&] { return pool.getMillisecondsSinceMoved(&job) >= heldMs; }));

    share.release(KRStalledShare::Call::lookup);
    ASSERT_TRUE(KRWait::until([&] { return share.takeMostAtOnce(KRStalledShare::Call::open) > 0; }));
    EXPECT_LT(pool.getMillisecondsSinceMoved(&job), heldMs);

    share.release();
    EXPECT_TRUE(KRWait::until([&] { return job.done.load(); }));
    EXPECT_EQ(share.getBackingFolder().getChildFile("Backup/Top.osnl").loadFileAsString(), "top");
}

// A copy that fails in a folder that may be written is named by the call that failed, in the
// words the user reads: a create or rename refused is a folder that cannot be written; any other
// failure says what the system said of it; a folder that cannot be looked at is no folder of the
// library's; a file of the library gone since the walk could not be read. The share refuses one
// call in each case, as a server may.
TEST(KRBackupFolder, ACopyThatFailsIsNamedByTheCallThatFailed)
{
    juce::String whyNot;
    if (!KRStalledShare::isAvailable(whyNot))
        GTEST_SKIP() << whyNot;

    struct Case
    {
        const char* what;
        const char* operation; // refused by the share below the backup folder
        int error;
        const char* relativePath;
        const char* heading;
    };

    const Case cases[] = {
        {"a write that finds the disk full", "write", ENOSPC, "Sub/Deep.osnl",
         "Could not be copied (No space left on device):"},
        {"a create past the quota", "create", EDQUOT, "Top.osnl",
         "Could not be copied (Disk quota exceeded):"},
        {"a sync that fails", "fsync", EIO, "Top.osnl", "Could not be copied (Input/output error):"},
        {"a close that fails", "flush", EIO, "Top.osnl", "Could not be copied (Input/output error):"},
        {"a create refused", "create", EACCES, "Top.osnl",
         "Not copied, as their folder in the backup cannot be written:"},
        {"a rename on a disk now read-only", "rename", EROFS, "Sub/Deep.osnl",
         "Not copied, as their folder in the backup cannot be written:"},
        {"the folder's look failing", "getattr", EIO, "Top.osnl",
         "Not copied, as their folder in the backup cannot be looked at:"},
        {"the library's file gone since the walk", nullptr, 0, "Gone.osnl",
         "Not copied, as they could not be read:"},
    };

    const TwoFolders folders;
    const auto library = KRLibraryEntries::walk(folders.library, [] { return false; });
    KRStalledShare share;
    ASSERT_TRUE(share.isMounted()) << share.getError();

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto name = "Backup " + juce::String(&c - cases);
        ASSERT_TRUE(share.getBackingFolder().getChildFile(name).createDirectory().wasOk());
        const KRBackupFolder backup(share.getMountFolder().getChildFile(name), library);
        ASSERT_EQ(backup.getRefusal(), juce::String());

        if (c.operation != nullptr)
            share.fail(c.operation, c.error, name);

        const auto source = folders.library.getChildFile(c.relativePath);
        const auto why = backup.copy(source, c.relativePath, [] { return false; });

        if (c.operation != nullptr)
            share.fail(c.operation, 0);

        ASSERT_TRUE(why.has_value());
        EXPECT_EQ(KRBackupFolder::describeNotCopied({{*why, {source.getFullPathName()}}}),
                  juce::String(c.heading) + "\n" + source.getFullPathName());

        // Whatever failed, nothing is left at the copy's name, nor a temporary beside it.
        const auto there = share.getBackingFolder().getChildFile(name + "/" + c.relativePath);
        EXPECT_FALSE(there.exists());
        EXPECT_TRUE(there.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*").isEmpty());
    }
}
