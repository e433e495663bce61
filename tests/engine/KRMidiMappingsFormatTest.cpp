/*
 * Checks how the MIDI mapping table is written to and read from XML. Saving puts the input channel
 * on a given parent element and adds a "MidiMappings" child with one entry per assigned function;
 * loading reads them back by function name. The fixture wraps saveToXml and loadFromXml around a
 * throwaway parent, and the tests inspect the element tree, attribute order and the resulting
 * controller entries. The preset flag is passed through both directions, and listener counts show
 * which loads notify.
 */
#include "engine/MidiMappingsTestHelpers.h"

namespace
{
class KRMidiMappingsFormatTest : public MidiMappingsFixture
{
protected:
    // Builds a new "midiMappings" parent on every call, so nothing from an earlier save can leak
    // in. The parent is returned owned, so a test can check both the parent's attributes and its
    // children.
    std::unique_ptr<juce::XmlElement> save(bool isPreset = false)
    {
        auto parent = std::make_unique<juce::XmlElement>("midiMappings");
        mappings.saveToXml(parent.get(), isPreset);
        return parent;
    }

    void load(const juce::String& xml, bool isPreset = false)
    {
        auto parent = juce::parseXML(xml);
        // An ASSERT inside a void helper only returns from the helper. Malformed text therefore
        // skips the load but lets the calling test go on, and the text is streamed so the failure
        // shows what was parsed.
        ASSERT_NE(parent, nullptr) << xml;
        mappings.loadFromXml(parent.get(), isPreset);
    }

    // Joins attribute names with single spaces in the order the element holds them, e.g. "name cId
    // cc ccMode". One comparison then checks both which attributes were written and their order.
    std::string attributeNames(const juce::XmlElement& e)
    {
        juce::StringArray names;

        for (int i = 0; i < e.getNumAttributes(); ++i)
            names.add(e.getAttributeName(i));

        return names.joinIntoString(" ").toStdString();
    }
};
} // namespace

//==============================================================================
TEST_F(KRMidiMappingsFormatTest, AnUntouchedTableWritesAnEmptyElementAndChannelZero)
{
    // Even with nothing mapped, the save writes the channel as "0" and an empty version-1 element.
    const auto parent = save();

    EXPECT_EQ(parent->getStringAttribute("midiInputChannel"), "0");
    ASSERT_EQ(parent->getNumChildElements(), 1);
    const auto* element = parent->getChildElement(0);
    EXPECT_EQ(element->getTagName(), "MidiMappings");
    EXPECT_EQ(element->getStringAttribute("version"), "1");
    EXPECT_EQ(element->getNumChildElements(), 0);
}

TEST_F(KRMidiMappingsFormatTest, WritesAssignedControllersInTableOrder)
{
    // Dry_Wet is mapped before Undo, yet Undo is written first: output follows the table's order,
    // not the order the mappings were made.
    mapCC("Dry_Wet", 20);
    mapNote("Undo", 60);
    mappings.setMidiInputChannel(2);

    const auto parent = save();

    EXPECT_EQ(parent->getStringAttribute("midiInputChannel"), "2");
    const auto* element = parent->getChildByName("MidiMappings");
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->getNumChildElements(), 2);

    const auto* undo = element->getChildElement(0);
    EXPECT_EQ(undo->getTagName(), "Mapping");
    // A note mapping writes "note" where a controller mapping writes "cc", and its ccMode is "0".
    EXPECT_EQ(attributeNames(*undo), "name cId note ccMode");
    EXPECT_EQ(undo->getStringAttribute("name"), "Undo");
    EXPECT_EQ(undo->getStringAttribute("cId"), "8");
    EXPECT_EQ(undo->getStringAttribute("note"), "60");
    EXPECT_EQ(undo->getStringAttribute("ccMode"), "0");

    const auto* dryWet = element->getChildElement(1);
    // The controller mapping carries the same attribute set with "cc" in place of "note" and
    // ccMode "1". The cId values are whatever the table holds for each function.
    EXPECT_EQ(attributeNames(*dryWet), "name cId cc ccMode");
    EXPECT_EQ(dryWet->getStringAttribute("name"), "Dry_Wet");
    EXPECT_EQ(dryWet->getStringAttribute("cId"), "25");
    EXPECT_EQ(dryWet->getStringAttribute("cc"), "20");
    EXPECT_EQ(dryWet->getStringAttribute("ccMode"), "1");
}

TEST_F(KRMidiMappingsFormatTest, APresetWritesNothingAndReadsNothing)
{
    mapCC("Dry_Wet", 20);
    // Each save(true) starts from a fresh parent, and neither the channel attribute nor the child
    // element is added.
    EXPECT_EQ(save(true)->getNumAttributes(), 0);
    EXPECT_EQ(save(true)->getNumChildElements(), 0);

    // The counter is attached only after the setup, so it sees nothing but the preset load. That
    // load keeps Dry_Wet on 20 and the channel on 0 despite the "4" in the text.
    MappingsListenerCounter counter(mappings);
    load(R"(<midiMappings midiInputChannel="4"><MidiMappings version="1"/></midiMappings>)", true);

    EXPECT_EQ(controller("Dry_Wet").cc, 20);
    EXPECT_EQ(mappings.midiInputChannel, 0);
    EXPECT_EQ(counter.mappingChanges, 0);
    EXPECT_TRUE(counter.channels.empty());
}

TEST_F(KRMidiMappingsFormatTest, RoundTripIntoAFreshInstanceKeepsNumbersModesAndChannel)
{
    // Note 0 and cc 127 are the two ends of the accepted 0..127 range, so both edges must survive
    // the round trip.
    mapNote("Bypass", 0);
    mapCC("Sequence_End", 127);
    mappings.setControllerNote(indexOf("Sequence_End"), 64);
    // Two functions share controller 20, so the format must hold duplicate numbers.
    mapCC("Quick_Preset_16", 20);
    mapCC("Quick_Preset_1", 20);
    mappings.setCCModeActiveWithIndex(indexOf("Shuffle"), false); // unassigned: mode is not kept
    mappings.setMidiInputChannel(16);
    const auto parent = save();

    // A second processor has its own manager and a table that starts unassigned, so everything it
    // ends up with came from the XML.
    KRProcessor fresh;
    auto& freshMappings = *fresh.manager.midiMappingsManager;
    freshMappings.loadFromXml(parent.get(), false);

    for (int i = 0; i < KRMidiMappingsManager::numControllers; ++i)
    {
        const auto& expected = mappings.controllers[(size_t)i];
        const auto& actual = freshMappings.controllers[(size_t)i];
        // An entry counts as assigned when either number differs from 255. The mode is compared
        // only for assigned entries; every other entry is expected at the default true.
        const bool assigned = expected.cc != 255 || expected.note != 255;
        SCOPED_TRACE(expected.parameterID);
        EXPECT_EQ(actual.cc, expected.cc);
        EXPECT_EQ(actual.note, expected.note);
        EXPECT_EQ(actual.ccMode, assigned ? expected.ccMode.load() : true);
    }

    EXPECT_EQ(freshMappings.midiInputChannel, 16);
}

//==============================================================================
TEST_F(KRMidiMappingsFormatTest, ReadingReplacesTheTableByNameAlone)
{
    // Motion is assigned but absent from the XML, and Resonance is unassigned with its mode off.
    // Together they show that a load clears unlisted entries but leaves their modes alone.
    mapCC("Motion", 3);
    mappings.setCCModeActiveWithIndex(indexOf("Resonance"), false);

    // The entries test each matching rule in turn: the lower-case "dry_wet", the unknown name and
    // the nameless entry match nothing. The "Other" tag is still read, Redo has no numbers, and
    // Bypass appears twice.
    load(R"(<midiMappings midiInputChannel="9">
              <MidiMappings version="1">
                <Mapping name="Dry_Wet" cId="3" cc="20" note="61" ccMode="0"/>
                <Mapping name="dry_wet" cc="21"/>
                <Mapping name="No_Such_Function" cc="22"/>
                <Mapping cc="23"/>
                <Other name="Undo" cc="24"/>
                <Mapping name="Redo"/>
                <Mapping name="Bypass" cc="25"/>
                <Mapping name="Bypass" note="26" ccMode="0"/>
              </MidiMappings>
            </midiMappings>)");

    EXPECT_EQ(controller("Dry_Wet").cc, 20);
    EXPECT_EQ(controller("Dry_Wet").note, 61);
    EXPECT_FALSE(controller("Dry_Wet").ccMode);
    EXPECT_EQ(controller("Transport_Bpm").cc, 255) << "cId 3 plays no part";
    EXPECT_EQ(controller("Undo").cc, 24) << "any tag inside the element is read";
    EXPECT_EQ(controller("Redo").cc, 255);
    EXPECT_TRUE(controller("Redo").ccMode);
    EXPECT_EQ(controller("Bypass").cc, 255) << "a later entry for the same function wins";
    EXPECT_EQ(controller("Bypass").note, 26);
    EXPECT_FALSE(controller("Bypass").ccMode);
    EXPECT_EQ(controller("Motion").cc, 255) << "unlisted functions end unassigned";
    EXPECT_FALSE(controller("Resonance").ccMode) << "and keep their mode";
    EXPECT_EQ(mappings.midiInputChannel, 9);

    // Only Dry_Wet, Undo and the second Bypass entry end up assigned, so the count of 3 shows the
    // unmatched entries assigned nothing anywhere.
    int assigned = 0;

    for (const auto& c : mappings.controllers)
        assigned += (c.cc != 255 || c.note != 255) ? 1 : 0;

    EXPECT_EQ(assigned, 3);
}

TEST_F(KRMidiMappingsFormatTest, VersionDecidesWhetherMappingsAreRead)
{
    const juce::String mapping = R"(<Mapping name="Undo" cc="20"/>)";

    // "2" and "x" skip the entries, while a missing version and " 1" read them. In every case the
    // table is cleared first.
    for (const auto& [versionAttribute, readsMappings] : std::initializer_list<std::pair<const char*, bool>>{
             {R"(version="2")", false}, {"", true}, {R"(version=" 1")", true}, {R"(version="x")", false}})
    {
        SCOPED_TRACE(versionAttribute);
        // Redo is remapped each round, so every load must clear it again on its own.
        mapCC("Redo", 5);
        load("<p><MidiMappings " + juce::String(versionAttribute) + ">" + mapping + "</MidiMappings></p>");

        EXPECT_EQ(controller("Undo").cc, readsMappings ? 20 : 255);
        EXPECT_EQ(controller("Redo").cc, 255) << "every version clears the table";
    }
}

TEST_F(KRMidiMappingsFormatTest, TheElementTagIsMatchedIgnoringCase)
{
    load(R"(<p><midimappings><Mapping name="Undo" cc="20"/></midimappings></p>)");
    EXPECT_EQ(controller("Undo").cc, 20);
}

// With no "MidiMappings" child, the table is left as it was. The channel is still read, and a
// missing attribute resets it to 0.
TEST_F(KRMidiMappingsFormatTest, WithoutTheElementTheTableStaysButTheChannelIsStillRead)
{
    mapCC("Undo", 20);
    mappings.setMidiInputChannel(7);
    // The counter is created after the setup, so the single mapping change and the single channel
    // notice of 0 both come from this load.
    MappingsListenerCounter counter(mappings);

    load("<p/>");

    EXPECT_EQ(controller("Undo").cc, 20);
    EXPECT_EQ(mappings.midiInputChannel, 0);
    EXPECT_EQ(counter.mappingChanges, 1);
    EXPECT_EQ(counter.channels, std::vector<int>{0});
}

TEST_F(KRMidiMappingsFormatTest, NumbersAreReadLikeAtoiAndOutOfRangeMeansNone)
{
    struct Case
    {
        const char* text;
        int expected;
    };

    // A leading space and a plus sign are accepted, trailing text is dropped, and text with no
    // digits reads 0. Any result outside 0..127, including overflowing input such as
    // "99999999999", becomes 255.
    const Case cases[] = {
        {"abc", 0},  {" 12", 12}, {"+7", 7},    {"99xyz", 99},        {"127", 127},          {"128", 255},
        {"-1", 255}, {"-0", 0},   {"300", 255}, {"99999999999", 255}, {"-99999999999", 255},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The same text goes into both "cc" and "note", so both readings are checked against one
        // expected value.
        load(R"(<p><MidiMappings><Mapping name="Undo" cc=")" + juce::String(c.text) + R"(" note=")" +
             juce::String(c.text) + R"("/></MidiMappings></p>)");
        EXPECT_EQ(controller("Undo").cc, c.expected);
        EXPECT_EQ(controller("Undo").note, c.expected);
    }
}

TEST_F(KRMidiMappingsFormatTest, AChannelOutsideTheRangeReadsAsAll)
{
    // Channels 0..16 are kept as read. Anything else, including the empty text, reads as 0.
    for (const auto& [text, expected] : std::initializer_list<std::pair<const char*, int>>{
             {"16", 16}, {"17", 0}, {"-1", 0}, {"3", 3}, {"1000", 0}, {"", 0}})
    {
        SCOPED_TRACE(text);
        load(R"(<p midiInputChannel=")" + juce::String(text) + R"("/>)");
        EXPECT_EQ(mappings.midiInputChannel, expected);
    }
}

TEST_F(KRMidiMappingsFormatTest, AttributeNamesAreCaseSensitive)
{
    mappings.setMidiInputChannel(4);
    // The attributes are spelled with the wrong case: the channel falls from 4 to 0, Undo and Redo
    // stay unassigned, and Redo keeps its default mode true.
    load(R"(<p MidiInputChannel="5"><MidiMappings Version="2"><Mapping Name="Undo" cc="1"/>
              <Mapping name="Redo" CC="2" ccmode="0"/></MidiMappings></p>)");

    EXPECT_EQ(mappings.midiInputChannel, 0);
    EXPECT_EQ(controller("Undo").cc, 255);
    EXPECT_EQ(controller("Redo").cc, 255);
    EXPECT_TRUE(controller("Redo").ccMode);
}
