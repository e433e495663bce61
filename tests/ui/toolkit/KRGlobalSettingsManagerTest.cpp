#include "support/KRHostileXml.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"

#include <gtest/gtest.h>

namespace
{
/** A fresh scratch folder under the test's HOME, removed afterwards. */
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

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

    for (const auto& hostile : hostileDocuments("OstinelSettings extraFontHeight=\"20\""))
    {
        ASSERT_TRUE(hostile.writeTo(file));
        EXPECT_EQ(KRGlobalSettingsManager(file).extraFontHeight, 0) << hostile.what;
        EXPECT_EQ(file.getSize(), (juce::int64)hostile.bytes.size()) << "nothing written";
    }
}

TEST(KRGlobalSettingsManager, AMissingFileAFolderOrNoPathGiveTheDefault)
{
    ScratchFolder scratch;
    const auto folder = scratch.folder.getChildFile("settings.krx");
    ASSERT_TRUE(folder.createDirectory());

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
    EXPECT_EQ(settings.settingsFile.getFileName(), "settings.krx");
    EXPECT_EQ(settings.settingsFile.getParentDirectory().getFileName(), "Ostinel 2");
    EXPECT_EQ(settings.settingsFile.getParentDirectory().getParentDirectory().getFileName(), "Kerrowan");
}
