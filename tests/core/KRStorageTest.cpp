/*
 * Checks the storage singleton: its folder paths lie under the platform's user application data
 * and music folders and under HOME, every call returns one object, and createAppDataFolder builds
 * the folder together with missing parents. It also checks that the call reports failure when a
 * plain file holds the folder's name. The fixture deletes the folder's parent before and after
 * each test, after checking that it lies under HOME.
 */
#include "core/KRStorage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Reads HOME from the environment, not through JUCE, and gives an empty File when it is unset.
juce::File testHome()
{
    const char* home = std::getenv("HOME");
    return home != nullptr ? juce::File(home) : juce::File();
}
} // namespace

TEST(KRStorage, FoldersLieBelowTheUsersDataAndMusicFolders)
{
    const auto& storage = KRStorage::getInstance();

    EXPECT_EQ(storage.appDataFolder, juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                                         .getChildFile("Kerrowan")
                                         .getChildFile("Ostinel 2"));
    EXPECT_EQ(storage.presetsFolder, juce::File::getSpecialLocation(juce::File::userMusicDirectory)
                                         .getChildFile("Kerrowan")
                                         .getChildFile("Ostinel 2")
                                         .getChildFile("Presets"));
    EXPECT_EQ(storage.factoryPresetsFolder, storage.presetsFolder.getChildFile("Factory"));

    // The test main moved HOME to a scratch folder; nothing here may point at the real one.
    EXPECT_TRUE(storage.appDataFolder.isAChildOf(testHome()));
    EXPECT_TRUE(storage.presetsFolder.isAChildOf(testHome()));
}

TEST(KRStorage, EveryCallerSharesOneObject)
{
    EXPECT_EQ(&KRStorage::getInstance(), &KRStorage::getInstance());
}

class KRStorageAppDataFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Remove the whole company folder so the parents are missing too.
        ASSERT_TRUE(companyFolder.isAChildOf(testHome()));
        companyFolder.deleteRecursively();
        ASSERT_FALSE(companyFolder.exists());
    }

    void TearDown() override { companyFolder.deleteRecursively(); }

    // Both references point into the singleton, and the parent is taken once per fixture, so SetUp
    // and the tests act on the same folders.
    const juce::File& folder = KRStorage::getInstance().appDataFolder;
    const juce::File companyFolder = folder.getParentDirectory();
};

TEST_F(KRStorageAppDataFolder, IsCreatedWithItsParentsSoASettingsFileCanBeWritten)
{
    juce::XmlElement settings("OstinelSettings");
    EXPECT_FALSE(settings.writeTo(folder.getChildFile("settings.krx"))); // why the folder must exist first

    ASSERT_TRUE(KRStorage::getInstance().createAppDataFolder().wasOk());
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_TRUE(settings.writeTo(folder.getChildFile("settings.krx")));

    EXPECT_TRUE(KRStorage::getInstance().createAppDataFolder().wasOk()) << "already there";
}

TEST_F(KRStorageAppDataFolder, ReportsWhenAFileBlocksTheFolder)
{
    // The parent exists and a plain file takes the folder's name, so making the directory must
    // fail.
    ASSERT_TRUE(companyFolder.createDirectory().wasOk());
    ASSERT_TRUE(folder.replaceWithText("not a folder"));

    EXPECT_TRUE(KRStorage::getInstance().createAppDataFolder().failed());
}
