/*
 * Tests KROwnFile::keepAside, which moves a file that read() found unreadable to a
 * "settings.krx.unreadable-*" sibling and reports the outcome as a Kept value. The
 * afterRenameAside hook, installed by AfterRenameAside for one call, runs right after the rename
 * and here plays another process whose own file had just taken the name, so the rename moved the
 * wrong file. Each case checks the outcome, describe(), what the file's place holds afterwards and
 * how many files were set aside.
 */
#include "core/KROwnFile.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
/** What another process does while keepAside runs, played by KROwnFile::afterRenameAside. */
struct OtherProcess
{
    // The hook is a plain function pointer that cannot capture, so its inputs live in these
    // statics, set before each call.
    static inline juce::File file;
    static inline bool takesTheNameAgain = false;

    /** Its own file had taken the place just before the rename, so the rename moved that one. */
    static void renamedItsFile(const juce::File& aside)
    {
        const auto own = file.getSiblingFile("other-process.krx");
        own.replaceWithText("<OstinelSettings extraFontHeight=\"30\"/>");
        // The other process's file is moved to the aside name, standing for the file the rename
        // actually took.
        std::rename(own.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8());

        if (takesTheNameAgain)
            file.replaceWithText("<OstinelSettings extraFontHeight=\"40\"/>");
    }
};

class AfterRenameAside
{
public:
    explicit AfterRenameAside(void (*pause)(const juce::File&)) { KROwnFile::afterRenameAside = pause; }
    // Clearing the hook on destruction keeps it from running in later cases or tests.
    ~AfterRenameAside() { KROwnFile::afterRenameAside = nullptr; }
};
} // namespace

TEST(KROwnFile, OnlyTheFileThatWasReadIsToldOfAsKeptAside)
{
    // A fresh temporary name, made into a folder so each run starts empty.
    const auto folder = juce::File::createTempFile("own-file-test");
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile("settings.krx");
    OtherProcess::file = file;

    struct Case
    {
        const char* what;
        void (*meanwhile)(const juce::File&);
        bool takesTheNameAgain;
        KROwnFile::Kept kept;
        const char* atTheFile; // what the file's place holds afterwards
        int numAside;
    };
    const Case cases[] = {
        {"nothing", nullptr, false, KROwnFile::Kept::aside, nullptr, 1},
        {"another process's file renamed instead, then put back", OtherProcess::renamedItsFile, false,
         KROwnFile::Kept::gone, "30", 0},
        {"another process's file renamed instead, its name taken again", OtherProcess::renamedItsFile, true,
         KROwnFile::Kept::gone, "40", 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Damaged XML, so read reports it unreadable and hands over what keepAside needs.
        ASSERT_TRUE(file.replaceWithText("<OstinelSettings damaged"));
        const auto found = KROwnFile::read(file);
        ASSERT_TRUE(found.unreadable.has_value());

        OtherProcess::takesTheNameAgain = c.takesTheNameAgain;
        juce::File keptAs;
        KROwnFile::Kept kept;
        {
            const AfterRenameAside pause(c.meanwhile);
            kept = KROwnFile::keepAside(file, *found.unreadable, keptAs);
        }

        EXPECT_EQ(kept, c.kept);
        // describe gives an empty text exactly when the outcome is gone.
        EXPECT_EQ(KROwnFile::describe(file, kept, keptAs).isEmpty(), kept == KROwnFile::Kept::gone);

        if (c.atTheFile == nullptr)
            EXPECT_FALSE(file.exists());
        else
            EXPECT_TRUE(file.loadFileAsString().contains(c.atTheFile));

        const auto aside = folder.findChildFiles(juce::File::findFiles, false, "settings.krx.unreadable-*");
        ASSERT_EQ(aside.size(), c.numAside);

        if (kept == KROwnFile::Kept::aside)
        {
            EXPECT_EQ(keptAs, aside[0]);
            EXPECT_EQ(keptAs.loadFileAsString(), "<OstinelSettings damaged");
        }
        else
        {
            EXPECT_EQ(keptAs, juce::File());
        }

        // Removing every aside file and the file itself lets the next case start from an empty
        // folder.
        for (const auto& f : aside)
            f.deleteFile();
        file.deleteFile();
    }

    folder.deleteRecursively();
}
