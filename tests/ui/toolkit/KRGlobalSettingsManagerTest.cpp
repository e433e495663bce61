/*
 * Checks how the global settings manager reads, keeps aside and writes its settings file, with a
 * fresh scratch folder per test. Reading takes the text size from one attribute, clamped to 0 to
 * 20. It falls back to 0, writing nothing, when the file is missing, a folder, damaged, hostile,
 * too large or unreadable. A file that does not read is renamed aside only when
 * takeUnreadableFileNotice is first called, which returns the message once; a file that cannot be
 * renamed is never written over. Saves create missing folders, write through symbolic links and
 * keep the permission bits of the file they replace.
 */
#include "support/KRFileEntries.h"
#include "support/KRFileModesHold.h"
#include "support/KRHostileXml.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** A fresh scratch folder under the test's HOME, removed afterwards. */
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    // getNonexistentChildFile picks a name not in use, so each test starts from an empty folder of
    // its own.
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("ostinel-settings", "", false);
};
} // namespace

TEST(KRGlobalSettingsManager, ReadsTheTextSizeLikeAtoiClampedToItsRange)
{
    struct Case
    {
        const char* content;
        int expected;
    };
    // Values read like atoi: leading blanks and a sign are accepted, digits are read up to the
    // first non-digit, and no digits gives 0. The result, even one too large for an int, is then
    // clamped to 0 to 20, so 35 gives 20 and -5 gives 0.
    const Case cases[] = {
        {R"(<OstinelSettings extraFontHeight="10"/>)", 10},
        {R"(<SomethingElse extraFontHeight="10"/>)", 10}, // the root tag is not checked
        {R"(<OstinelSettings/>)", 0},
        {R"(<OstinelSettings extrafontheight="10"/>)", 0}, // the name must match exactly
        {R"(<OstinelSettings extraFontHeight="35"/>)", 20},
        {R"(<OstinelSettings extraFontHeight="-5"/>)", 0},
        {R"(<OstinelSettings extraFontHeight="12abc"/>)", 12},
        {R"(<OstinelSettings extraFontHeight="abc"/>)", 0},
        {R"(<OstinelSettings extraFontHeight=" +15"/>)", 15},
        {R"(<OstinelSettings extraFontHeight="99999999999"/>)", 20},
        {R"(<OstinelSettings extraFontHeight="-99999999999"/>)", 0},
        {R"(<OstinelSettings extraFontHeight="1)", 0}, // malformed
        {"", 0},
    };

    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile("settings.krx");

    // One file is rewritten per case, and a fresh manager is built from it each time.
    for (const auto& c : cases)
    {
        ASSERT_TRUE(file.replaceWithText(c.content));
        EXPECT_EQ(KRGlobalSettingsManager(file).extraFontHeight, c.expected) << c.content;
    }
}

TEST(KRGlobalSettingsManager, WhatTookTheProgramDownIsUnreadableAndGivesTheDefault)
{
    // Read at the first font request of every program and plug-in of the user.
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile("settings.krx");

    // The root given to each hostile document sets 20, so getting 0 shows the document was
    // rejected as a whole rather than partly read.
    for (const auto& hostile : hostileDocuments("OstinelSettings extraFontHeight=\"20\""))
    {
        ASSERT_TRUE(hostile.writeTo(file));
        EXPECT_EQ(KRGlobalSettingsManager(file).extraFontHeight, 0) << hostile.what;
        // An unchanged size shows that reading neither rewrote nor emptied the file.
        EXPECT_EQ(file.getSize(), (juce::int64)hostile.bytes.size()) << "nothing written";
    }
}

TEST(KRGlobalSettingsManager, AMissingFileAFolderOrNoPathGiveTheDefault)
{
    ScratchFolder scratch;
    const auto folder = scratch.folder.getChildFile("settings.krx");
    ASSERT_TRUE(folder.createDirectory());

    // A missing file, a folder standing where the file should be, and an empty File all read as 0.
    for (const auto& file : {scratch.folder.getChildFile("absent.krx"), folder, juce::File()})
        EXPECT_EQ(KRGlobalSettingsManager(file).extraFontHeight, 0) << file.getFullPathName();
}

TEST(KRGlobalSettingsManager, SavingCreatesTheFolderAndWritesTheExactDocument)
{
    ScratchFolder scratch;
    const auto file =
        scratch.folder.getChildFile("Kerrowan").getChildFile("Ostinel 2").getChildFile("settings.krx");

    KRGlobalSettingsManager settings(file);
    settings.extraFontHeight = 20;
    settings.saveGlobalSettings();

    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    // The exact bytes are an XML declaration, a blank line, and the root element on one line, all
    // with CRLF line endings.
    EXPECT_EQ(bytes.toString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                "<OstinelSettings extraFontHeight=\"20\"/>\r\n");

    // Saving again replaces the value; the next process reads it back.
    settings.extraFontHeight = 10;
    settings.saveGlobalSettings();
    EXPECT_EQ(KRGlobalSettingsManager(file).extraFontHeight, 10);
}

TEST(KRGlobalSettingsManager, TheProcessWideInstanceUsesTheApplicationDataFolder)
{
    auto& settings = KRGlobalSettingsManager::getInstance();
    EXPECT_EQ(&settings, &KRGlobalSettingsManager::getInstance());
    // Only the file name and the names of its two parent folders are checked.
    EXPECT_EQ(settings.settingsFile.getFileName(), "settings.krx");
    EXPECT_EQ(settings.settingsFile.getParentDirectory().getFileName(), "Ostinel 2");
    EXPECT_EQ(settings.settingsFile.getParentDirectory().getParentDirectory().getFileName(), "Kerrowan");
}

using namespace KRFileEntries;

TEST(KRGlobalSettingsManager, AFileThatDoesNotReadIsKeptAsideOnceAndNeverWrittenOver)
{
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile("settings.krx");
    const juce::String written = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                 "<OstinelSettings extraFontHeight=\"20\"/>\r\n";

    struct Case
    {
        const char* what;
        std::function<bool()> make;
        bool needsModes = false;
    };
    // Four ways a file can fail to read: no permission, too large for the reader, truncated, and a
    // link that leads nowhere.
    const Case cases[] = {
        {"no permissions",
         [&] { return file.replaceWithText(written) && ::chmod(file.getFullPathName().toRawUTF8(), 0) == 0; },
         true},
        {"5 MB, past the reader's bound",
         [&] {
             // 5 << 20 spaces (5 MiB) inside an XML comment keep the document well formed but too
             // large.
             return file.replaceWithText(written + "<!--" + juce::String::repeatedString(" ", 5 << 20) +
                                         "-->");
         }},
        {"damaged", [&] { return file.replaceWithText(written.dropLastCharacters(8)); }},
        {"a link that leads nowhere",
         [&] { return ::symlink("elsewhere/settings.krx", file.getFullPathName().toRawUTF8()) == 0; }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        const auto entry = entryAt(file);
        const auto bytes = bytesOf(file);

        std::optional<KRFileModesHold> modes;
        // Mode 0 only blocks reading while the hold is in place. If the hold cannot be taken, the
        // case is reported as a failure and skipped.
        if (c.needsModes)
        {
            modes.emplace();
            if (!modes->holds(scratch.folder))
            {
                ADD_FAILURE() << "root's capabilities to ignore file modes could not be taken";
                continue;
            }
        }

        // Two processes read it at once; reading alone renames nothing.
        KRGlobalSettingsManager first(file), second(file);
        EXPECT_EQ(first.extraFontHeight, 0);
        EXPECT_EQ(entryAt(file), entry);

        // The first editor to open tells, once; its process's save writes a new file.
        const auto notice = first.takeUnreadableFileNotice();
        // keptAside lists copies kept beside the file. Exactly one shows the notice renamed the
        // file, and did so once.
        const auto aside = keptAside(file);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(notice, file.getFullPathName() + "\r\n\r\nIt is kept as " + aside[0].getFileName() +
                              ". The defaults are used instead.");
        // A second call returns an empty string, so the message is given only once per file.
        EXPECT_EQ(first.takeUnreadableFileNotice(), "");
        first.extraFontHeight = 10;
        first.saveGlobalSettings();
        EXPECT_EQ(KRGlobalSettingsManager(file).extraFontHeight, 10);

        // The other process finds it dealt with: it says nothing, and its save is an ordinary one.
        EXPECT_EQ(second.takeUnreadableFileNotice(), "");
        second.saveGlobalSettings();
        // second still holds the 0 it read, and its save writes that value as an ordinary new
        // file.
        EXPECT_EQ(KRGlobalSettingsManager(file).extraFontHeight, 0);

        // The hold is released before the kept copy is compared, since its bytes must be read
        // whatever its mode.
        modes.reset();
        ASSERT_EQ(keptAside(file).size(), 1);
        // The kept copy has the same entry and bytes as the original, so keeping it aside moved
        // the file without rewriting it.
        EXPECT_EQ(entryAt(aside[0]), entry);
        EXPECT_EQ(bytesOf(aside[0]), bytes);
        // Both files are removed so the next case starts with neither the file nor a kept copy.
        aside[0].deleteFile();
        file.deleteFile();
    }
}

TEST(KRGlobalSettingsManager, AFileThatCanNeitherBeReadNorRenamedIsNeverWritten)
{
    ScratchFolder scratch;
    const auto folder = scratch.folder.getChildFile("locked");
    const auto file = folder.getChildFile("settings.krx");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(file.replaceWithText("<OstinelSettings extraFontHeight=\"20\"/>"));
    ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0), 0);
    // A 0555 folder allows no entry to be created or renamed in it, so the unreadable file cannot
    // be moved aside.
    ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0555), 0);
    {
        KRFileModesHold modes;
        if (modes.holds(scratch.folder))
        {
            KRGlobalSettingsManager settings(file);
            EXPECT_EQ(settings.takeUnreadableFileNotice(),
                      file.getFullPathName() +
                          "\r\n\r\nIt is left as it is and not written over. The defaults are used instead.");
            settings.extraFontHeight = 10;
            settings.saveGlobalSettings();
        }
        else
        {
            ADD_FAILURE() << "root's capabilities to ignore file modes could not be taken";
        }
    }
    // Modes are restored after the hold ends, so the checks below and the scratch folder's removal
    // can proceed.
    ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_EQ(file.loadFileAsString(), "<OstinelSettings extraFontHeight=\"20\"/>");
    // Still one entry: the save left neither a new file nor a temporary one in the folder.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST(KRGlobalSettingsManager, AFileThatIsALinkIsReadAndWrittenThrough)
{
    ScratchFolder scratch;
    const auto kept = scratch.folder.getChildFile("dotfiles").getChildFile("ostinel-settings.krx");
    const auto file = scratch.folder.getChildFile("config").getChildFile("settings.krx");
    ASSERT_TRUE(kept.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(kept.replaceWithText("<OstinelSettings extraFontHeight=\"20\"/>"));
    ASSERT_EQ(::symlink("../dotfiles/ostinel-settings.krx", file.getFullPathName().toRawUTF8()), 0);

    KRGlobalSettingsManager settings(file);
    EXPECT_EQ(settings.extraFontHeight, 20);
    EXPECT_EQ(settings.takeUnreadableFileNotice(), "");
    settings.extraFontHeight = 10;
    settings.saveGlobalSettings();

    // The save replaced the target, not the link. The link still exists with its relative target,
    // and the target's folder holds only the one file.
    EXPECT_TRUE(file.isSymbolicLink());
    EXPECT_EQ(file.getNativeLinkedTarget(), "../dotfiles/ostinel-settings.krx");
    EXPECT_EQ(KRGlobalSettingsManager(kept).extraFontHeight, 10);
    EXPECT_EQ(kept.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1);
}

TEST(KRGlobalSettingsManager, ASaveKeepsTheBitsOfTheFileItReplacesAlsoWhereALinkLeads)
{
    ScratchFolder scratch;
    const auto kept = scratch.folder.getChildFile("dotfiles").getChildFile("ostinel-settings.krx");
    const auto file = scratch.folder.getChildFile("config").getChildFile("settings.krx");
    ASSERT_TRUE(kept.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.getParentDirectory().createDirectory());

    // Each combination runs: writable or read-only bits, set on the file itself or on the file a
    // link leads to.
    for (const auto throughALink : {false, true})
    {
        for (const mode_t bits : {mode_t(0600), mode_t(0444)})
        {
            SCOPED_TRACE(juce::String(throughALink ? "through a link, " : "") + "bits " +
                         juce::String::formatted("%04o", (unsigned)bits));
            file.deleteFile();
            kept.deleteFile();
            const auto real = throughALink ? kept : file;
            ASSERT_TRUE(real.replaceWithText("<OstinelSettings extraFontHeight=\"20\"/>"));
            if (throughALink)
            {
                ASSERT_EQ(::symlink("../dotfiles/ostinel-settings.krx", file.getFullPathName().toRawUTF8()),
                          0);
            }
            // chmod follows the link, so through a link the bits land on the real file.
            ASSERT_EQ(::chmod(real.getFullPathName().toRawUTF8(), bits), 0);

            KRGlobalSettingsManager settings(file);
            EXPECT_EQ(settings.extraFontHeight, 20);
            settings.extraFontHeight = 10;
            settings.saveGlobalSettings();

            // Even with 0444 the save goes through and the new value reads back.
            EXPECT_EQ(KRGlobalSettingsManager(file).extraFontHeight, 10);
            // stat follows links, so this reads the bits of the file the path now leads to. The &
            // 07777 keeps only permission, setuid, setgid and sticky bits.
            struct stat info = {};
            ASSERT_EQ(::stat(file.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, bits);
            EXPECT_EQ(file.isSymbolicLink(), throughALink);
        }
    }
}
