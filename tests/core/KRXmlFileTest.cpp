#include "core/KRXmlFile.h"
#include "support/KRDeepXml.h"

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

/** A text nested depth elements deep (the root counts), each element with an attribute. */
juce::String nested(int depth, const juce::String& attribute = "x=\"1\"")
{
    return juce::String::repeatedString("<a " + attribute + ">", depth) +
           juce::String::repeatedString("</a>", depth);
}

juce::MemoryBlock stateBlockOf(const juce::String& text)
{
    // The layout juce::AudioProcessor::copyXmlToBinary gives a host.
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt((int)text.getNumBytesAsUTF8() + 1);
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    return out.getMemoryBlock();
}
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

TEST_F(KRXmlFileTest, EveryReaderRefusesADocumentNestedTooDeepBeforeParsingIt)
{
    const auto deep = deeplyNestedDocument("preset");
    ASSERT_TRUE(file.replaceWithText(deep));

    // Each would overflow the call stack in JUCE's parser.
    EXPECT_EQ(KRXmlFile::read(file), nullptr);
    EXPECT_EQ(KRXmlFile::read(file, true), nullptr);
    EXPECT_EQ(KRXmlFile::parse(deep), nullptr);

    const auto block = stateBlockOf(deep);
    EXPECT_EQ(KRXmlFile::readStateBlock(block.getData(), (int)block.getSize()), nullptr);

    // The same reader still takes a block and a file of ordinary depth.
    const auto shallow = stateBlockOf(nested(KRXmlFile::maxDepth));
    const auto read = KRXmlFile::readStateBlock(shallow.getData(), (int)shallow.getSize());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getTagName(), "a");
}

TEST_F(KRXmlFileTest, TheDepthIsCountedAsTheParserNestsWhateverTheTextHolds)
{
    const auto limit = KRXmlFile::maxDepth;
    const auto siblings = "<r>" + juce::String::repeatedString("<b x=\"1\"/><c></c>", 5000) + "</r>";

    struct Case
    {
        juce::String text;
        bool safe;
    };
    const Case cases[] = {
        {nested(limit), true},
        {nested(limit + 1), false},
        {siblings, true}, // many elements side by side nest no deeper
        {"<?xml version=\"1.0\"?><!-- <a><a><a> --><r><![CDATA[<a><a>]]>&lt;&#10;</r>", true},
        {"<r a='&gt;/' b = \"&amp;\"/>", true},
        // What the text shows closed, the parser may not: each would let nesting through uncounted.
        {nested(limit + 1, "x=\"/>\""), false}, // a "/>" inside a value
        {"<r>" + juce::String::repeatedString("<a>&x</a>;", limit + 1) + "</r>",
         false},                                                 // an entity swallowing a tag
        {"<r x=\"&q\"></r>;\"/>", false},                        // an entity running past its quote
        {"<!DOCTYPE r [<!ENTITY e \"<a>\">]><r>&e;</r>", false}, // entities that expand into elements
        {"<r x=1/>", false},                                     // a value without quotes
        {"<r><!-- never closed </r>", false},
        {"</r>", false},
    };

    for (const auto& c : cases)
        EXPECT_EQ(KRXmlFile::isSafeToParse(c.text), c.safe) << c.text.substring(0, 120);
}

TEST_F(KRXmlFileTest, WritesThroughAHiddenTemporaryThatNoPresetScanLists)
{
    const auto preset = folder.getChildFile("Alpha.osnl");
    const auto temporary = KRXmlFile::temporaryFileFor(preset);

    EXPECT_EQ(temporary.getParentDirectory(), folder);
    EXPECT_TRUE(temporary.getFileName().startsWith(".Alpha.osnl.")) << temporary.getFileName();
    EXPECT_EQ(temporary.getFileExtension(), ".part");
    EXPECT_FALSE(temporary.exists());
    EXPECT_TRUE(KRXmlFile::isTemporaryFile(temporary));
    EXPECT_FALSE(KRXmlFile::isTemporaryFile(preset));
    EXPECT_FALSE(KRXmlFile::isTemporaryFile(folder.getChildFile("x.part.osnl")));
    EXPECT_NE(KRXmlFile::temporaryFileFor(preset), temporary) << "two writers never share one";
}
