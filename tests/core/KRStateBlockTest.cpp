/*
 * Checks how the processor's state block and its presets are written and read back. It covers
 * which attributes and child elements each layout holds in plug-in and standalone runs, how sync,
 * tempo, editor height and tooltips are read, and which parts a preset load leaves alone. It also
 * checks that a save and restore through getStateInformation and setStateInformation gives back
 * the same document. Most tests use the processor, manager, playhead, sequencer and mappings from
 * KRTestInstance; standalone tests build their own processor while a KRStandaloneScope lives.
 * Damaged, oversized or lying blocks must leave every value as it was.
 */
#include "core/KRGlobal.h"
#include "core/KRManager.h"
#include "core/KRPlayhead.h"
#include "core/KRProcessor.h"
#include "core/KRStandaloneScope.h"
#include "core/KRXmlFile.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRMidiOut.h"
#include "engine/KRSequencer.h"
#include "library/KRLibraryManager.h"
#include "support/KRHostileXml.h"
#include "support/KRTestInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
// Joins the attribute names in stored order with single spaces, so one assertion pins both the set
// and the order. An element with no attributes gives an empty string.
std::string attributeNames(const juce::XmlElement& e)
{
    juce::StringArray names;

    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.add(e.getAttributeName(i));

    return names.joinIntoString(" ").toStdString();
}

// Works like attributeNames but lists only the direct children's tags; grandchildren such as
// MidiMappings inside midiMappings are not listed.
std::string childTags(const juce::XmlElement& e)
{
    juce::StringArray tags;

    for (auto* child : e.getChildIterator())
        tags.add(child->getTagName());

    return tags.joinIntoString(" ").toStdString();
}

// Builds the root a host state or a preset file would have and lets the manager fill it. A preset
// root gets the three library attributes before saveStateToXml runs, which is why they lead the
// expected preset layouts, ahead of pv.
std::unique_ptr<juce::XmlElement> stateOf(KRManager& manager, bool isPreset = false)
{
    auto root = std::make_unique<juce::XmlElement>(isPreset ? KRGlobal::presetXmlTag : KRGlobal::stateXmlTag);

    if (isPreset)
    {
        root->setAttribute("plugin-version", "2.0.2");
        root->setAttribute("name", "Test");
        root->setAttribute("favorite", "0");
    }

    manager.saveStateToXml(root.get(), isPreset);
    return root;
}

// ASSERT_NE returns only from this helper, so a literal that does not parse fails the test while
// the caller keeps running.
void load(KRManager& manager, const juce::String& xml, bool isPreset = false)
{
    auto root = juce::parseXML(xml);
    ASSERT_NE(root, nullptr) << xml;
    manager.loadStateFromXml(root.get(), isPreset);
}

// Sends the binary state through JUCE's XML reader and returns the document as text, so two
// instances can be compared by content. A block the reader refuses gives an empty string.
juce::String documentOf(KRProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
    return xml != nullptr ? xml->toString() : juce::String();
}

// Records every reported height in order, so a test can check that a load notified exactly once
// and with which value.
struct EditorHeightListener : KRManager::Listener
{
    void editorHeightChanged(int height) override { heights.push_back(height); }
    std::vector<int> heights;
};

// Adds nothing of its own: the instance and its parts come from KRTestInstance, which the tests
// use unqualified.
class KRStateBlockTest : public ::testing::Test, protected KRTestInstance
{
};
} // namespace

//==============================================================================
// Layouts

TEST_F(KRStateBlockTest, PlugInHostStateLayout)
{
    // Setting the tempo this way must leave sync to the host on; the expected isSync="1" and
    // bpm="120.0" below rely on both.
    playhead.setTempo(120.0, false);
    ASSERT_TRUE(playhead.syncToHost);
    // Saving a preset gives loadedPreset a value to check in the layout.
    manager.libraryManager->savePreset("Loaded One", false);

    const auto state = stateOf(manager);

    // The host layout is the only one here with isSync and bpm. The preset and standalone layouts
    // below drop both, so their order is pinned exactly.
    EXPECT_EQ(attributeNames(*state),
              "pv editor-h toolTipActive isSync bpm loadedPreset lastPath noQuickPresetsLoaded");
    EXPECT_EQ(childTags(*state), "midiMappings midiOut sequencer quickPresetsStatus quickPresets");
    EXPECT_EQ(state->getStringAttribute("pv"), "2.0.2");
    EXPECT_EQ(state->getStringAttribute("editor-h"), "800");
    EXPECT_EQ(state->getStringAttribute("toolTipActive"), "1");
    EXPECT_EQ(state->getStringAttribute("isSync"), "1");
    EXPECT_EQ(state->getStringAttribute("bpm"), "120.0");
    EXPECT_EQ(state->getStringAttribute("loadedPreset"), "Loaded One");

    // The mappings' own element and channel live inside "midiMappings".
    const auto* mappingsChild = state->getChildByName("midiMappings");
    // An untouched instance stores input channel 0 on the wrapper child, and the mappings' own
    // element sits one level below it.
    EXPECT_EQ(mappingsChild->getStringAttribute("midiInputChannel"), "0");
    EXPECT_NE(mappingsChild->getChildByName("MidiMappings"), nullptr);
}

TEST_F(KRStateBlockTest, PlugInPresetLayoutCarriesNoMappingsAndNoHostOnlyParts)
{
    // The mappings and channel are moved off their defaults, so an empty midiMappings child shows
    // the preset leaves them out rather than writing defaults.
    mappings.setControllerCC(8, 20);
    mappings.setMidiInputChannel(3);
    manager.libraryManager->savePreset("Loaded One", false);

    const auto preset = stateOf(manager, true);

    // There is no editor-h, toolTipActive, isSync, bpm, loadedPreset or lastPath in a preset;
    // those belong to the host state, not to a sound.
    EXPECT_EQ(attributeNames(*preset), "plugin-version name favorite pv noQuickPresetsLoaded");
    EXPECT_EQ(childTags(*preset), "midiMappings midiOut sequencer quickPresetsStatus quickPresets");

    const auto* mappingsChild = preset->getChildByName("midiMappings");
    // The child is still written, so the child list matches the host layout, but it holds neither
    // attributes nor children.
    EXPECT_EQ(mappingsChild->getNumAttributes(), 0);
    EXPECT_EQ(mappingsChild->getNumChildElements(), 0);
}

// This is a plain TEST, not the fixture, because the scope must exist before the processor is
// built. Declared first, the scope is also destroyed last, after the processor.
TEST(KRStateBlockStandaloneTest, StandaloneStateAndPresetLayouts)
{
    KRStandaloneScope standalone;
    KRProcessor processor;
    auto& manager = processor.manager;
    manager.libraryManager->savePreset("Loaded One", false);

    const auto state = stateOf(manager);
    // Compared with the host layout, a standalone state drops isSync and bpm and the midiMappings
    // and midiOut children; the sequencer and quick presets stay.
    EXPECT_EQ(attributeNames(*state), "pv editor-h toolTipActive loadedPreset lastPath noQuickPresetsLoaded");
    EXPECT_EQ(childTags(*state), "sequencer quickPresetsStatus quickPresets");

    const auto preset = stateOf(manager, true);
    EXPECT_EQ(attributeNames(*preset), "plugin-version name favorite pv noQuickPresetsLoaded");
    EXPECT_EQ(childTags(*preset), "sequencer quickPresetsStatus quickPresets");
}

// The document holds a host's sync, tempo, channel, mapping and MIDI out, and a standalone load
// must ignore all of them.
TEST(KRStateBlockStandaloneTest, StandaloneLoadLeavesSyncTempoMappingsAndMidiOutAlone)
{
    KRStandaloneScope standalone;
    KRProcessor processor;
    auto& manager = processor.manager;
    auto& mappings = *manager.midiMappingsManager;

    load(manager, R"(<kerrowan.ostinel2_State isSync="1" bpm="90.0">
                       <midiMappings midiInputChannel="5"><MidiMappings><Mapping name="Undo" cc="20"/></MidiMappings></midiMappings>
                       <midiOut/>
                     </kerrowan.ostinel2_State>)");

    // Sync stays off and the tempo stays at 120, the values the instance held before the load,
    // despite isSync="1" and bpm="90.0".
    EXPECT_FALSE(processor.playhead.syncToHost);
    EXPECT_DOUBLE_EQ(processor.playhead.bpm, 120.0);
    EXPECT_EQ(mappings.midiInputChannel, 0);
    // The Undo mapping keeps its cc of 255 instead of the stored 20.
    EXPECT_EQ(mappings.getControllerWithName("Undo")->cc, 255);
}

//==============================================================================
// Reading: sync, tempo and the interface state

TEST_F(KRStateBlockTest, SyncAndTempoRules)
{
    // In each row, attributes is the text placed inside an empty state root, and sync and bpm are
    // the values expected after the load.
    struct Case
    {
        const char* attributes;
        bool sync;
        double bpm;
    };

    // The instance starts each case on sync off at 77 bpm.
    const Case cases[] = {
        {"", true, 77.0},                           // nothing stored: sync on, tempo left alone
        {R"(isSync="0")", false, 120.0},            // free-running without a tempo: 120
        {R"(isSync="1" bpm="90.0")", true, 77.0},   // synced: the host's tempo takes over later
        {R"(isSync="0" bpm="90.5")", false, 90.5},  //
        {R"(isSync="no" bpm="90.0")", false, 90.0}, // booleans read by their first character
        {R"(isSync="yes" bpm="90.0")", true, 77.0}, //
        {R"(isSync="0" bpm="0")", false, 77.0},     // a tempo that is no positive number is ignored
        {R"(isSync="0" bpm="-120")", false, 77.0},  //
        {R"(isSync="0" bpm="abc")", false, 77.0},   //
        {R"(isSync="0" bpm="nan")", false, 77.0},   //
        {R"(isSync="0" bpm="inf")", false, 77.0},   //
        {R"(isSync="0" bpm="1e400")", false, 77.0}, //
        {R"(isSync="0" bpm="5000")", false, 999.0}, // held to the tempos the transport and
        {R"(isSync="0" bpm="0.01")", false, 0.1},   // a learned controller set
        {R"(ISSYNC="0" BPM="90.0")", true, 77.0},   // attribute names are case-sensitive
    };

    for (const auto& c : cases)
    {
        // SCOPED_TRACE labels a failure with the row's attributes, since every row shares the same
        // two assertions.
        SCOPED_TRACE(c.attributes);
        // Resetting before each load makes a tempo left alone show as 77 and a tempo applied show
        // as something else.
        playhead.setSyncToHost(false, false);
        playhead.setTempo(77.0, false);

        // For example, the row isSync="0" bpm="5000" loads <kerrowan.ostinel2_State isSync="0"
        // bpm="5000"/>. It expects sync off and the tempo held to 999. Rows that end up synced
        // keep 77 because a synced load does not apply a stored tempo.
        load(manager, "<kerrowan.ostinel2_State " + juce::String(c.attributes) + "/>");

        EXPECT_EQ(playhead.syncToHost, c.sync);
        EXPECT_DOUBLE_EQ(playhead.bpm, c.bpm);
    }
}

// Attribute names are matched with their case, so EDITOR-H counts as missing and the height falls
// back to 800, notifying listeners. A missing toolTipActive leaves tooltips as they were.
TEST_F(KRStateBlockTest, EditorHeightDefaultsTo800AndNotifiesWhileTooltipsStayWhenAbsent)
{
    manager.setEditorHeight(650, false);
    manager.setToolTipsActive(false);
    EditorHeightListener listener;
    manager.listeners.add(&listener);

    load(manager, R"(<kerrowan.ostinel2_State EDITOR-H="700"/>)");

    manager.listeners.remove(&listener);
    EXPECT_EQ(manager.editorHeight, 800);
    // There is exactly one notification, carrying the fallback 800.
    EXPECT_EQ(listener.heights, std::vector<int>{800});
    EXPECT_FALSE(manager.toolTipsActive);

    // 612px is read from its leading digits, and "true" turns tooltips on.
    load(manager, R"(<kerrowan.ostinel2_State editor-h="612px" toolTipActive="true"/>)");
    EXPECT_EQ(manager.editorHeight, 612);
    EXPECT_TRUE(manager.toolTipsActive);
}

// A height that is no positive number reads as a missing one, giving 800. Digits after a leading
// blank or before trailing text still count. A value past int is held at int's maximum: 4294967396
// would wrap to 100, but it gives 2147483647.
TEST_F(KRStateBlockTest, AnEditorHeightNoEditorCanHaveReadsAsAMissingOneAndIsStoredSo)
{
    struct Case
    {
        const char* text;
        int height;
    };
    const Case cases[] = {
        {"abc", 800},
        {"", 800},
        {"-5", 800},
        {"0", 800},
        {"612px", 612},
        {" 1", 1},
        {"4294967396", std::numeric_limits<int>::max()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        manager.setEditorHeight(650, false);
        EditorHeightListener listener;
        manager.listeners.add(&listener);

        // The element is built directly rather than parsed, so the "" row gives an attribute that
        // exists but is empty.
        juce::XmlElement state(KRGlobal::stateXmlTag);
        state.setAttribute("editor-h", c.text);
        // Every row must notify once, even when the result equals the fallback, and must save back
        // the number read, not the original text.
        manager.loadStateFromXml(&state, false);

        manager.listeners.remove(&listener);
        EXPECT_EQ(manager.editorHeight, c.height);
        EXPECT_EQ(listener.heights, std::vector<int>{c.height});
        // A bad value is therefore stored as 800 from then on, not kept as written.
        EXPECT_EQ(stateOf(manager)->getStringAttribute("editor-h"), juce::String(c.height));
    }
}

// Child tags are matched ignoring case, so SEQUENCER and MIDIMAPPINGS are read. Of the two
// sequencer children only the first counts, giving dryWet 0.25 rather than 0.75.
TEST_F(KRStateBlockTest, ChildTagsAreMatchedIgnoringCaseAndTheFirstOneCounts)
{
    load(manager, R"(<kerrowan.ostinel2_State>
                       <SEQUENCER dryWet="0.25"/>
                       <sequencer dryWet="0.75"/>
                       <MIDIMAPPINGS midiInputChannel="6"/>
                     </kerrowan.ostinel2_State>)");

    EXPECT_DOUBLE_EQ(sequencer.dryWet, 0.25);
    EXPECT_EQ(mappings.midiInputChannel, 6);
}

// Each owner is moved off its default first, so a load that applied defaults for an absent child
// would show here.
TEST_F(KRStateBlockTest, MissingChildrenLeaveTheirOwnersAlone)
{
    sequencer.setDryWet(0.4, false);
    mappings.setControllerCC(8, 20);
    mappings.setMidiInputChannel(4);
    manager.midiOut.setCC(0, 40);

    // An empty state root has no children, so none of the four values may change.
    load(manager, "<kerrowan.ostinel2_State/>");

    EXPECT_DOUBLE_EQ(sequencer.dryWet, 0.4);
    EXPECT_EQ(mappings.controllers[8].cc, 20);
    EXPECT_EQ(mappings.midiInputChannel, 4);
    EXPECT_EQ(manager.midiOut.outputs[0].cc, 40);
}

TEST_F(KRStateBlockTest, APresetLoadLeavesHostOnlyPartsAloneAndAppliesTheSound)
{
    // Write a preset from another instance with different settings everywhere.
    KRProcessor source;
    // The source differs from this instance in both sound parts (dryWet, MIDI out cc) and in the
    // mappings.
    source.manager.sequencer->setDryWet(0.3, false);
    source.manager.midiOut.setCC(0, 41);
    source.manager.midiMappingsManager->setControllerCC(8, 99);
    const auto preset = stateOf(source.manager, true);

    // Host-only parts that the preset must not touch; the preset's mappings would be empty anyway,
    // so give the preset a filled copy to prove they are not read.
    auto* mappingsChild = preset->getChildByName("midiMappings");
    mappingsChild->setAttribute("midiInputChannel", 9);
    mappingsChild->createNewChildElement("MidiMappings")
        ->createNewChildElement("Mapping")
        ->setAttribute("name", "Redo");
    preset->setAttribute("editor-h", 640);
    preset->setAttribute("toolTipActive", 0);
    preset->setAttribute("isSync", 0);
    preset->setAttribute("bpm", 99.0);

    // These are this instance's own host-side values; the checks below expect them to survive the
    // preset.
    mappings.setControllerCC(8, 20);
    mappings.setMidiInputChannel(2);
    playhead.setTempo(133.0, false);

    // Passing true as the preset flag means only the sound parts may be applied.
    manager.loadStateFromXml(preset.get(), true);

    // Each of these equals what this instance held before the load, not the 640, 0, 0 and 99
    // planted in the preset.
    EXPECT_EQ(manager.editorHeight, 800);
    EXPECT_TRUE(manager.toolTipsActive);
    EXPECT_TRUE(playhead.syncToHost);
    EXPECT_DOUBLE_EQ(playhead.bpm, 133.0);
    EXPECT_EQ(mappings.controllers[8].cc, 20);
    EXPECT_EQ(mappings.midiInputChannel, 2);

    // The sound parts do come from the source instance's preset.
    EXPECT_DOUBLE_EQ(sequencer.dryWet, 0.3);
    EXPECT_EQ(manager.midiOut.outputs[0].cc, 41);
}

//==============================================================================
// The host's block

TEST_F(KRStateBlockTest, HostStateRestoresIntoANewInstance)
{
    // Every kind of host state is moved off its default, so the restored instance cannot pass on
    // defaults alone.
    playhead.setSyncToHost(false, false);
    playhead.setTempo(97.25, false);
    manager.setEditorHeight(720, false);
    manager.setToolTipsActive(false);
    mappings.setControllerNote(25, 60);
    mappings.setCCModeActiveWithIndex(25, false);
    mappings.setControllerCC(8, 20);
    mappings.setMidiInputChannel(11);
    manager.midiOut.setActive(1, true);
    manager.midiOut.setCC(1, 70);
    sequencer.setDryWet(0.37, false);
    sequencer.setNumOfSteps(24, false, false, false);
    sequencer.setMotion(KRMotion::pingPong, false);
    // Filling quick preset slot 4 gives the quickPresets children something to carry.
    manager.libraryManager->quickPresetClicked(4);

    // The text is taken before the copy, so the last check compares documents from two separate
    // instances.
    const auto original = documentOf(processor);
    juce::MemoryBlock block;
    processor.getStateInformation(block);

    // A fresh processor receives only the binary block, as a host would hand it over.
    KRProcessor restored;
    restored.setStateInformation(block.getData(), (int)block.getSize());

    EXPECT_FALSE(restored.playhead.syncToHost);
    EXPECT_DOUBLE_EQ(restored.playhead.bpm, 97.25);
    EXPECT_EQ(restored.manager.editorHeight, 720);
    EXPECT_FALSE(restored.manager.toolTipsActive);
    EXPECT_EQ(restored.manager.midiMappingsManager->midiInputChannel, 11);
    EXPECT_EQ(restored.manager.midiMappingsManager->controllers[25].note, 60);
    EXPECT_FALSE(restored.manager.midiMappingsManager->controllers[25].ccMode);
    EXPECT_EQ(restored.manager.midiMappingsManager->controllers[8].cc, 20);
    EXPECT_TRUE(restored.manager.midiOut.outputs[1].active);
    EXPECT_EQ(restored.manager.midiOut.outputs[1].cc, 70);
    EXPECT_DOUBLE_EQ(restored.manager.sequencer->dryWet, 0.37);
    EXPECT_EQ(restored.manager.sequencer->numOfSteps, 24);
    EXPECT_TRUE(restored.manager.libraryManager->getQuickPresetsState()[4].occupied);

    // Everything the state holds comes back: the new instance writes the same document.
    EXPECT_EQ(documentOf(restored), original);
}

TEST_F(KRStateBlockTest, NumbersComeBackAsSavedAndASecondSaveChangesNoByte)
{
    struct Case
    {
        double fraction; // a step volume and the dry/wet mix
        double bpm;
    };
    // Each row puts one fraction into a step volume and the dry/wet mix and one tempo into the
    // playhead. The values are hard to write exactly: long fractions, the doubles just below 1 and
    // 999, and the smallest subnormal and normal doubles.
    const Case cases[] = {
        {0.0006056239362806082, 120.00000000000001}, // JUCE reads the first low, writes the second short
        {0.10000000000000002, 133.33333333333334},
        {std::nextafter(1.0, 0.0), std::nextafter(999.0, 0.0)},
        {std::numeric_limits<double>::denorm_min(), 0.10000000000000002},
        {std::numeric_limits<double>::min(), 0.1},
    };

    // Sync is off so the stored tempo is applied on restore; a synced load keeps its own tempo, as
    // SyncAndTempoRules shows.
    playhead.setSyncToHost(false, false);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.fraction, 20) + " " + juce::String(c.bpm, 20));
        playhead.setTempo(c.bpm, false);
        sequencer.stepsLeft[5].volume = c.fraction;
        sequencer.setDryWet(c.fraction, false);

        juce::MemoryBlock block;
        processor.getStateInformation(block);

        KRProcessor restored;
        restored.setStateInformation(block.getData(), (int)block.getSize());

        // EXPECT_EQ rather than EXPECT_DOUBLE_EQ, because the restore must return the exact value,
        // not one within a few units in the last place.
        EXPECT_EQ(restored.playhead.bpm, c.bpm);
        EXPECT_EQ(restored.manager.sequencer->stepsLeft[5].volume, c.fraction);
        EXPECT_EQ(restored.manager.sequencer->dryWet, c.fraction);

        juce::MemoryBlock again;
        restored.getStateInformation(again);
        // Saving the restored instance must give the same block, so repeated saves by a host do
        // not drift.
        EXPECT_EQ(again.toString(), block.toString());
    }
}

// A preset root, another tag, bytes that are not a state, and a null zero-size block must all
// leave the height at 650. The upper-case state tag is applied, showing the root tag is matched
// ignoring case.
TEST_F(KRStateBlockTest, OnlyAStateRootIsAccepted)
{
    manager.setEditorHeight(650, false);

    // Wraps an element into a block the way JUCE stores XML, so each root arrives as a well-formed
    // block and only its tag decides.
    const auto loadBlock = [this](const juce::XmlElement& root)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(root, block);
        processor.setStateInformation(block.getData(), (int)block.getSize());
    };

    loadBlock(juce::XmlElement(KRGlobal::presetXmlTag));
    loadBlock(juce::XmlElement("SomethingElse"));
    processor.setStateInformation("garbage", 7);
    processor.setStateInformation(nullptr, 0);
    EXPECT_EQ(manager.editorHeight, 650);

    loadBlock(juce::XmlElement("KERROWAN.OSTINEL2_STATE"));
    // The empty state root is applied as a whole, so the height falls back to 800.
    EXPECT_EQ(manager.editorHeight, 800);
}

TEST_F(KRStateBlockTest, WhatTookTheProgramDownIsRefusedAndChangesNothing)
{
    manager.setEditorHeight(650, false);
    const auto before = documentOf(processor);

    // As copyXmlToBinary lays a block out, around texts that crashed, hung or were read past
    // their end.
    std::vector<std::pair<std::string, juce::MemoryBlock>> blocks;

    // Each entry from hostileDocuments carries a label and a block built around the state tag with
    // a sequencer child. That child means an accepted block would change dryWet, which the
    // document check below would catch.
    for (const auto& hostile : hostileDocuments(KRGlobal::stateXmlTag, "<sequencer dryWet=\"0\"/>"))
        blocks.emplace_back(hostile.what, hostile.asStateBlock());

    blocks.emplace_back("the block that was read past its end", overReadingStateBlock());

    for (const auto& [what, block] : blocks)
    {
        // After every block, both the height and the whole document must match the earlier ones,
        // so a load that stopped partway also fails.
        processor.setStateInformation(block.getData(), (int)block.getSize());

        EXPECT_EQ(manager.editorHeight.load(), 650) << what;
        EXPECT_EQ(documentOf(processor), before) << what;
    }
}

TEST_F(KRStateBlockTest, NullElementsAreIgnored)
{
    // Counts any change notice from the manager, the sequencer or the mappings, so one counter
    // covers every owner a load could touch.
    struct AnyChange : KRManager::Listener, KRSequencer::Listener, KRMidiMappingsManager::Listener
    {
        void editorHeightChanged(int) override { ++count; }
        void toolTipsActiveChanged(bool) override { ++count; }
        void sequencesWereUpdated() override { ++count; }
        void midiInputChannelChanged(int) override { ++count; }
        void midiMappingChanged() override { ++count; }
        int count = 0;
    } changes;
    manager.listeners.add(&changes);
    sequencer.listeners.add(&changes);
    mappings.listeners.add(&changes);

    manager.setEditorHeight(650, false);
    mappings.setControllerCC(3, 40);
    // The counter is reset after setup, so only the null calls below are counted.
    changes.count = 0;
    const auto before = documentOf(processor);

    // Each save and load is handed a null element and must return without writing, reading or
    // notifying.
    manager.saveStateToXml(nullptr, false);
    manager.loadStateFromXml(nullptr, false);
    mappings.saveToXml(nullptr, false);
    mappings.loadFromXml(nullptr, false);

    // Nothing was applied (a defaulted load would have reset the height and the mapping), and
    // nobody was told of a change.
    EXPECT_EQ(documentOf(processor), before);
    EXPECT_EQ(manager.editorHeight, 650);
    EXPECT_EQ(mappings.controllers[3].cc, 40);
    EXPECT_EQ(changes.count, 0);

    manager.listeners.remove(&changes);
    sequencer.listeners.remove(&changes);
    mappings.listeners.remove(&changes);
}

TEST_F(KRStateBlockTest, EveryStateTheInstanceGivesIsTakenWholeByAFreshInstance)
{
    const auto quotes = juce::String::repeatedString("\"", 720000); // 720 KB, 4.3 MB once escaped
    // Builds a block by hand in copyXmlToBinary's layout: a marker int, the text's UTF-8 byte
    // count, the text and a zero byte. This lets the test choose the exact text inside. Every
    // document starts with pv and noQuickPresetsLoaded, and a case may add more attributes to the
    // root.
    const auto block = [](const juce::String& inside, const juce::String& attributes = {})
    {
        juce::MemoryOutputStream out;
        const auto text = "<kerrowan.ostinel2_State pv=\"2.0.2\" noQuickPresetsLoaded=\"0\"" + attributes +
                          ">" + inside + "</kerrowan.ostinel2_State>";
        out.writeInt(0x21324356);
        out.writeInt((int)text.getNumBytesAsUTF8());
        out << text;
        out.writeByte(0);
        return out.getMemoryBlock();
    };
    // Marks slot 3 occupied and stores dryWet 0.3 in it; most cases add junk around this pair.
    const juce::String slot3 = "<quickPresetsStatus quickPreset_occupied3=\"1\"/>"
                               "<quickPresets><quickPreset3 dryWet=\"0.3\"/></quickPresets>";

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        double slot3DryWet; // what slot 3 recalls afterwards; below zero: it is empty
    };
    // In the row with a slot given twice, the upper-case QUICKPRESET3 comes first and holds 0.3,
    // so slot elements are matched ignoring case and the first one counts.
    const Case cases[] = {
        {"a line end written as a reference, in text", block("<quickPresets>a&#13;b</quickPresets>"), -1.0},
        {"blank CDATA", block("<quickPresets><![CDATA[ ]]></quickPresets>"), -1.0},
        {"empty CDATA", block("<quickPresets><![CDATA[]]></quickPresets>"), -1.0},
        {"a line end in an attribute", block(slot3, " lastPath=\"/a&#13;b\""), 0.3},
        {"junk growing on the stored slots",
         block("<quickPresetsStatus quickPreset_occupied3=\"1\"/><quickPresets junk='" + quotes +
               "'><quickPreset3 dryWet=\"0.3\"/></quickPresets>"),
         0.3},
        {"junk growing in a slot",
         block("<quickPresetsStatus quickPreset_occupied3=\"1\"/><quickPresets><quickPreset3 dryWet=\"0.3\" "
               "junk='" +
               quotes + "'/></quickPresets>"),
         0.3},
        {"a known value of junk",
         block("<quickPresetsStatus quickPreset_occupied3=\"1\"/><quickPresets><quickPreset3 dryWet=\"0.3\" "
               "shuffle='" +
               juce::String::repeatedString("\"", 65) + "'/></quickPresets>"),
         0.3},
        {"elements of no slot, and a slot given twice",
         block(
             "<quickPresetsStatus quickPreset_occupied3=\"1\"/><quickPresets><other><deep/></other>"
             "<QUICKPRESET3 dryWet=\"0.3\">text</QUICKPRESET3><quickPreset3 dryWet=\"0.9\"/></quickPresets>"),
         0.3},
        {"a loaded preset no preset can be", block(slot3, " loadedPreset=\"a&#10;b\""), 0.3},
        {"a last folder past the bound",
         block(slot3, " lastPath=\"/" + juce::String::repeatedString("x", 5000) + "\""), 0.3},
        {"a last folder in the home folder", block(slot3, " lastPath=\"~/x/../y\""), 0.3},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KRProcessor first;
        // The first instance takes the handmade block; the test then checks what that instance
        // gives back, not the block itself.
        first.setStateInformation(c.block.getData(), (int)c.block.getSize());

        juce::MemoryBlock given;
        first.getStateInformation(given);
        // readStateBlock is the reader the instance loads with. A refusal here means the instance
        // wrote a state it could not load again.
        ASSERT_NE(KRXmlFile::readStateBlock(given.getData(), (int)given.getSize()), nullptr)
            << "the instance gave a state its own reader refuses, of " << given.getSize() << " bytes";

        KRProcessor fresh;
        fresh.setStateInformation(given.getData(), (int)given.getSize());
        juce::MemoryBlock givenAgain;
        fresh.getStateInformation(givenAgain);
        // A fresh instance must give back the first instance's output byte for byte, so whatever
        // the load dropped or rewrote settles after one round.
        EXPECT_EQ(givenAgain.toString(), given.toString());

        // What the slots hold is not lost with the junk.
        auto& library = *fresh.manager.libraryManager;
        EXPECT_EQ(library.getQuickPresetsState()[3].occupied, c.slot3DryWet >= 0.0);

        if (c.slot3DryWet >= 0.0)
        {
            // Clicking the slot recalls its stored sound, so the sequencer's dryWet shows what
            // slot 3 still held after the round trip.
            library.quickPresetClicked(3);
            EXPECT_DOUBLE_EQ(fresh.manager.sequencer->dryWet, c.slot3DryWet);
        }
    }
}

TEST_F(KRStateBlockTest, ASizeLargerThanTheBlockIsNeverReadPastTheBlock)
{
    // JUCE 7.0.5's VST3 wrapper takes the size from a "JUCEPrivateData" trailer inside the block;
    // a trailer that lies hands over far more than there is. The block ends where the memory does.
    const auto page = (size_t)::sysconf(_SC_PAGESIZE);
    // Two pages are mapped and the second is made inaccessible, so any read past the end of the
    // first page faults.
    auto* memory = static_cast<char*>(
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(memory, MAP_FAILED);
    ASSERT_EQ(::mprotect(memory + page, page, PROT_NONE), 0);

    juce::XmlElement state(KRGlobal::stateXmlTag);
    state.setAttribute("editor-h", 650);
    juce::MemoryBlock honest;
    juce::AudioProcessor::copyXmlToBinary(state, honest);
    auto lying = honest;
    // Overwrites bytes 4 to 7, the length right after the marker int, so the block claims far more
    // text than it holds.
    lying.copyFrom("\x01\x01\x01\x01", 4, 4); // a length of 16,843,009

    // Both blocks are handed over with this size, which is far larger than either of them.
    const auto lyingSize = 16846978;

    for (const auto* block : {&lying, &honest})
    {
        // Each block is placed to end exactly where the protected page starts, so honouring the
        // size would read into it.
        auto* start = memory + page - block->getSize();
        std::memcpy(start, block->getData(), block->getSize());
        processor.setStateInformation(start, lyingSize);
        // The lying block, loaded first, leaves the height at 800. The honest block, loaded next
        // with the same oversized size, still applies its 650.
        EXPECT_EQ(manager.editorHeight, block == &honest ? 650 : 800);
    }

    ::munmap(memory, 2 * page);
}
