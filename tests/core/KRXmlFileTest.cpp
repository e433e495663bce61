#include "core/KRXmlFile.h"

#include <gtest/gtest.h>

namespace
{
class KRXmlFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile("xml-file-test");
    juce::File file = folder.getChildFile("preset.krx");
};
} // namespace

TEST_F(KRXmlFileTest, ADocumentNamingAnotherFileDoesNotGetItRead)
{
    // A file beside the preset, named by the preset's DOCTYPE: JUCE's file parser reads the
    // entities it defines into the preset's attributes.
    ASSERT_TRUE(folder.getChildFile("outside.dtd").replaceWithText("<!ENTITY secret \"SECRET\">"));
    ASSERT_TRUE(file.replaceWithText("<!DOCTYPE preset SYSTEM \"outside.dtd\"><preset name=\"&secret;\"/>"));

    const auto preset = KRXmlFile::read(file);

    if (preset != nullptr)
    {
        EXPECT_FALSE(preset->getStringAttribute("name").contains("SECRET"));
    }
}

TEST_F(KRXmlFileTest, ReadsWhatItWroteAndTheOuterElementAlone)
{
    juce::XmlElement preset("preset");
    preset.setAttribute("favorite", 1);
    preset.createNewChildElement("sequencer")->setAttribute("steps", 16);

    ASSERT_TRUE(KRXmlFile::write(preset, file));

    const auto whole = KRXmlFile::read(file);
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(whole->isEquivalentTo(&preset, false));

    const auto outer = KRXmlFile::read(file, true);
    ASSERT_NE(outer, nullptr);
    EXPECT_TRUE(outer->getBoolAttribute("favorite"));
    EXPECT_EQ(outer->getNumChildElements(), 0);

    EXPECT_EQ(KRXmlFile::read(folder.getChildFile("missing.krx")), nullptr);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1); // no temporary left behind
}
