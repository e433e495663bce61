#include "core/KRProcessor.h"
#include "core/KRStorage.h"

#include <gtest/gtest.h>

namespace
{
juce::Array<juce::File> factoryFiles()
{
    return KRStorage::getInstance().factoryPresetsFolder.findChildFiles(juce::File::findFiles, false,
                                                                        "*.osnl");
}
} // namespace

TEST(KRLibraryManager, InstallsTheFactoryPresetsOnlyWhenTheFactoryFolderIsMissing)
{
    const auto factory = KRStorage::getInstance().factoryPresetsFolder;
    factory.deleteRecursively();

    {
        KRProcessor processor;
        const auto files = factoryFiles();
        EXPECT_EQ(files.size(), 41); // the 40 factory presets and "INIT"
        EXPECT_TRUE(factory.getChildFile("OSNL2 Preset 01.osnl").existsAsFile());
        EXPECT_TRUE(factory.getChildFile("OSNL2 Preset 40.osnl").existsAsFile());
        EXPECT_TRUE(factory.getChildFile("INIT.osnl").existsAsFile());

        auto xml = juce::parseXML(factory.getChildFile("OSNL2 Preset 07.osnl"));
        ASSERT_NE(xml, nullptr);
        EXPECT_TRUE(xml->hasTagName("KROstinelTag"));
    }

    // A preset deleted by hand stays deleted while the folder exists.
    ASSERT_TRUE(factory.getChildFile("OSNL2 Preset 02.osnl").deleteFile());
    {
        KRProcessor processor;
        EXPECT_FALSE(factory.getChildFile("OSNL2 Preset 02.osnl").exists());
        EXPECT_EQ(factoryFiles().size(), 40);
    }

    // Removing the folder installs everything again.
    factory.deleteRecursively();
    {
        KRProcessor processor;
        EXPECT_EQ(factoryFiles().size(), 41);
    }
}
