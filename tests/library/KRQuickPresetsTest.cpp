/*
 * Tests the library manager's quick-preset slots: storing a snapshot by clicking a slot, recalling
 * it, undoing a store, clearing slots, and how slots travel with preset files and with the host
 * state. The QuickPresets fixture reads results two ways: from getQuickPresetsState in memory, and
 * straight from a preset file's "quickPresetsStatus" attributes and "quickPresets" child elements.
 * Both are rendered as strings such as "2 5*", where a star marks the loaded slot, so expectations
 * compare as plain text. Tests set the sequencer's dry/wet before a store so a later recall can be
 * recognised by that value. In the cases shown, quickPresetClicked stores into an empty slot and
 * recalls an occupied one.
 */
#include "library/KRLibraryFixture.h"

namespace
{
// Returns null for a missing or malformed file; slotsInFile and snapshotsInFile turn that into "no
// status" and a count of 0.
std::unique_ptr<juce::XmlElement> parse(const juce::File& file)
{
    return juce::XmlDocument::parse(file);
}

void writeXml(const juce::File& file, const juce::XmlElement& xml)
{
    // ASSERT_TRUE in a void helper returns only from the helper; the failure is still recorded for
    // the test.
    ASSERT_TRUE(xml.writeTo(file));
}

// Renders occupied slots in the order the states come, with a star after the loaded one; for
// example, slots 2 and 5 occupied with 5 loaded give "2 5*", and no occupied slot gives "".
juce::String occupiedSlots(const KRLibraryManager::QuickPresetStates& states)
{
    juce::StringArray slots;
    for (const auto& s : states)
        if (s.occupied)
            slots.add(juce::String(s.index) + (s.loaded ? "*" : ""));
    return slots.joinIntoString(" ");
}
} // namespace

class QuickPresets : public LibraryFixture
{
protected:
    juce::String slots() { return occupiedSlots(library().getQuickPresetsState()); }

    // The dry/wet is set before the click so the snapshot taken by the click carries it; on an
    // occupied slot the same click recalls instead.
    void storeWithDryWet(juce::uint8 slot, double dryWet)
    {
        sequencer().setDryWet(dryWet, false);
        library().quickPresetClicked(slot);
    }

    /** The stored slots of a preset file, as the status marks them. */
    static juce::String slotsInFile(const juce::File& file)
    {
        const auto xml = parse(file);
        // A file without the status element reports "no status", which keeps it apart from a file
        // whose slots are all empty ("").
        auto* status = xml != nullptr ? xml->getChildByName("quickPresetsStatus") : nullptr;

        if (status == nullptr)
            return "no status";

        juce::StringArray slots;
        // Sixteen slots, each with an occupied and a loaded attribute; a missing attribute reads
        // as false.
        for (int i = 0; i < 16; ++i)
            if (status->getBoolAttribute("quickPreset_occupied" + juce::String(i)))
                slots.add(juce::String(i) +
                          (status->getBoolAttribute("quickPreset_loaded" + juce::String(i)) ? "*" : ""));
        return slots.joinIntoString(" ");
    }

    // Counts the children of "quickPresets" with the given tag, so a duplicate snapshot for one
    // slot shows as 2 rather than 1.
    static int snapshotsInFile(const juce::File& file, const juce::String& tag)
    {
        const auto xml = parse(file);
        auto* stored = xml != nullptr ? xml->getChildByName("quickPresets") : nullptr;
        int count = 0;

        if (stored != nullptr)
            for (auto* child : stored->getChildIterator())
                count += child->hasTagName(tag) ? 1 : 0;

        return count;
    }
};

//==============================================================================
// Store and recall

TEST_F(QuickPresets, AStoreWritesTheSlotsIntoTheLoadedPresetWhenThereIsOne)
{
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        juce::File file;       // the file that must carry the slot afterwards, if any
        bool presetSaveFailed; // the store reports that the file could not be updated
    };

    const auto user = presetsFolder().getChildFile("User.osnl");
    const auto factory = factoryFolder().getChildFile("OSNL2 Preset 04.osnl");
    // INIT and a deleted preset have no file to update; a factory or user preset gets the slot
    // written into its file; a missing or unparseable file makes the store report
    // presetSaveFailed.
    const Case cases[] = {
        {"INIT", [this] { library().loadPresetWithName("INIT"); }, {}, false},
        {"deleted",
         [this]
         {
             savePresetWithDryWet("Temp", 0.1);
             library().removePreset("Temp");
         },
         {},
         false},
        {"factory", [this] { library().loadPresetWithName("OSNL2 Preset 04"); }, factory, false},
        {"user", [this] { savePresetWithDryWet("User", 0.1); }, user, false},
        {"missing",
         [this]
         {
             savePresetWithDryWet("Lost", 0.1);
             presetsFolder().getChildFile("Lost.osnl").deleteFile();
         },
         {},
         true},
        {"damaged",
         [this]
         {
             savePresetWithDryWet("Bad", 0.1);
             // A lone "<" is not well-formed XML, so the file cannot be read back and updated.
             writeFile(presetsFolder().getChildFile("Bad.osnl"), "<");
         },
         {},
         true},
    };

    for (const auto& c : cases)
    {
        // Each case starts from empty slots, because the previous case ends by loading INIT.
        c.arrange();
        // Captured after arrange, so the comparison below shows the store never rewrites
        // INIT.osnl, even when INIT is the loaded preset.
        const auto initText = factoryFolder().getChildFile("INIT.osnl").loadFileAsString();
        // Listening starts after arrange, so only the store's own notification is logged.
        LibraryEvents events(library());

        library().quickPresetClicked(6);

        EXPECT_EQ(slots(), "6*") << c.what << ": the slot is stored either way";
        EXPECT_EQ(events.log, std::vector<std::string>{"quick"}) << c.what;
        EXPECT_EQ(popupTypes(), c.presetSaveFailed ? std::vector<KRPopupType>{KRPopupType::presetSaveFailed}
                                                   : std::vector<KRPopupType>{})
            << c.what;
        EXPECT_EQ(factoryFolder().getChildFile("INIT.osnl").loadFileAsString(), initText) << c.what;

        // A default-constructed File marks the cases with no file to inspect.
        if (c.file != juce::File())
        {
            EXPECT_EQ(slotsInFile(c.file), "6*") << c.what;
            EXPECT_EQ(snapshotsInFile(c.file, "quickPreset6"), 1) << c.what;
        }

        // Popups are cleared so the next case's popup check starts from none.
        clearPopups();
        library().loadPresetWithName("INIT"); // empties the slots
    }
}

TEST_F(QuickPresets, ARecallAppliesTheSameSnapshotEveryTime)
{
    storeWithDryWet(1, 0.2);
    storeWithDryWet(2, 0.4);

    // Two different current values show that the recall restores 0.2 regardless of the current
    // state and does not overwrite slot 1's snapshot.
    for (const auto changed : {0.8, 0.6})
    {
        sequencer().setDryWet(changed, false);
        library().quickPresetClicked(1);
        EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.2);
        // The recall moves the loaded mark from 2, the last slot stored, to 1, and slot 2 stays
        // occupied.
        EXPECT_EQ(slots(), "1* 2");
    }
}

TEST_F(QuickPresets, UndoingAStoreKeepsTheSlotAndGivesTheMarkBack)
{
    storeWithDryWet(2, 0.2);
    auto& history = instance->manager.actionManager;

    // The store is wrapped in its own action so a single undo reverts exactly that step.
    history.startAction();
    library().quickPresetClicked(5);
    history.endAction();
    ASSERT_EQ(slots(), "2 5*");

    // Per the test's name, undo gives the loaded mark back to 2 while slot 5 keeps its snapshot.
    history.undo();
    EXPECT_EQ(slots(), "2* 5");
}

TEST_F(QuickPresets, ClearingRemovesTheSnapshotsAndRewritesTheLoadedPreset)
{
    const auto file = savePresetWithDryWet("Song", 0.5);
    storeWithDryWet(3, 0.1);
    storeWithDryWet(4, 0.2);
    LibraryEvents events(library());

    // Slot 4 was stored last and is loaded, so clearing 3 leaves "4*" in memory and in the file.
    library().clearQuickPreset(3);
    EXPECT_EQ(slots(), "4*");
    EXPECT_EQ(slotsInFile(file), "4*");
    EXPECT_EQ(snapshotsInFile(file, "quickPreset3"), 0);
    EXPECT_EQ(snapshotsInFile(file, "quickPreset4"), 1);
    // Only slot 4's snapshot element remains in memory.
    EXPECT_EQ(library().getQuickPresetsXml()->getNumChildElements(), 1);

    // An empty slot: the file is still rewritten and listeners still hear of it.
    writeFile(file,
              parse(file)->toString().replace("quickPreset_occupied4=\"1\"", "quickPreset_occupied4=\"0\""));
    // Slot 9 was never stored; the file still shows "4*" afterwards, which proves it was rewritten
    // from memory rather than edited in place, since the line above had set occupied4 to 0 on
    // disk.
    library().clearQuickPreset(9);
    EXPECT_EQ(slotsInFile(file), "4*");

    library().clearAllQuickPresets();
    EXPECT_EQ(slots(), "");
    EXPECT_EQ(slotsInFile(file), "");
    EXPECT_EQ(snapshotsInFile(file, "quickPreset4"), 0);
    // One notification each for clearing 3, clearing 9 and clearing all.
    EXPECT_EQ(events.log, (std::vector<std::string>{"quick", "quick", "quick"}));
    EXPECT_TRUE(popupTypes().empty());
}

TEST_F(QuickPresets, AStoreReplacesAStaleSnapshotOfAnEmptySlot)
{
    // A hand-made file: slot 3 marked empty, yet "quickPresets" holds an element for it.
    const auto file = savePresetWithDryWet("Hand", 0.5);
    // Writes slot 3 and its snapshot into the file before the status is edited by hand.
    storeWithDryWet(3, 0.1);
    auto xml = parse(file);
    xml->getChildByName("quickPresetsStatus")->setAttribute("quickPreset_occupied3", 0);
    writeXml(file, *xml);
    // Reloading makes memory follow the edited file, so slot 3 reads as empty while its old
    // element remains.
    library().loadPresetWithName("Hand");
    ASSERT_EQ(slots(), "");

    storeWithDryWet(3, 0.6);
    sequencer().setDryWet(0.9, false);
    library().quickPresetClicked(3);

    EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.6) << "the new snapshot, not the stale one";
    // The stale element was replaced, not joined by a second one.
    EXPECT_EQ(snapshotsInFile(file, "quickPreset3"), 1);
}

TEST_F(QuickPresets, APresetBringsItsOwnSlotsAndAFileWithoutThemGetsThem)
{
    const auto file = savePresetWithDryWet("Three", 0.5);
    storeWithDryWet(0, 0.1);
    storeWithDryWet(9, 0.3);
    // Slot 4 is stored last, so it carries the loaded mark that the reload below must restore.
    storeWithDryWet(4, 0.2);

    library().loadPresetWithName("INIT");
    EXPECT_EQ(slots(), "");
    library().loadPresetWithName("Three");
    EXPECT_EQ(slots(), "0 4* 9");

    // Without "quickPresetsStatus" and "quickPresets" the file loads with no slots, and the
    // first store writes both.
    auto xml = parse(file);
    xml->removeChildElement(xml->getChildByName("quickPresetsStatus"), true);
    xml->removeChildElement(xml->getChildByName("quickPresets"), true);
    writeXml(file, *xml);
    library().loadPresetWithName("Three");
    EXPECT_EQ(slots(), "");

    // Slot 7 is empty, so this click stores, and the file gains both elements again.
    library().quickPresetClicked(7);
    EXPECT_EQ(slotsInFile(file), "7*");
    EXPECT_EQ(snapshotsInFile(file, "quickPreset7"), 1);
}

//==============================================================================
// The library's part of presets and of the host state

TEST_F(QuickPresets, AHostStateCarriesTheLoadedNameTheLastFolderAndTheSlots)
{
    savePresetWithDryWet("Song", 0.5);
    storeWithDryWet(2, 0.2);
    storeWithDryWet(11, 0.3);
    juce::XmlElement state("kerrowan.ostinel2_State");
    library().saveStateToXml(&state, false);
    EXPECT_EQ(state.getStringAttribute("loadedPreset"), "Song");
    EXPECT_EQ(state.getStringAttribute("lastPath"), presetsFolder().getFullPathName());
    // "0" because slots are occupied; a preset saved with no slots writes "1".
    EXPECT_EQ(state.getStringAttribute("noQuickPresetsLoaded"), "0");

    // A separate instance shows that the state alone carries the name, the folder and the slots.
    KRTestInstance other;
    auto& otherLibrary = *other.manager.libraryManager;
    otherLibrary.loadStateFromXml(&state, false);
    EXPECT_EQ(otherLibrary.getCurrentPresetName(), "Song");
    EXPECT_EQ(otherLibrary.getLastPath(), presetsFolder());
    EXPECT_EQ(occupiedSlots(otherLibrary.getQuickPresetsState()), "2 11*");

    juce::XmlElement again("kerrowan.ostinel2_State");
    otherLibrary.saveStateToXml(&again, false);
    // A save after loading reproduces an equivalent state, so a round trip through the host loses
    // nothing.
    EXPECT_TRUE(again.isEquivalentTo(&state, false));

    // Without "loadedPreset" the name stays; without "lastPath" the folder is empty.
    juce::XmlElement bare("kerrowan.ostinel2_State");
    otherLibrary.loadStateFromXml(&bare, false);
    EXPECT_EQ(otherLibrary.getCurrentPresetName(), "Song");
    EXPECT_EQ(otherLibrary.getLastPath(), juce::File());
}

TEST_F(QuickPresets, APresetWithoutSlotsHasItsFixedLayout)
{
    const auto xml = parse(savePresetWithDryWet("Empty", 0.5));

    EXPECT_EQ(xml->getStringAttribute("noQuickPresetsLoaded"), "1");
    // These two attributes belong only to the host state, not to preset files.
    EXPECT_FALSE(xml->hasAttribute("loadedPreset"));
    EXPECT_FALSE(xml->hasAttribute("lastPath"));
    const auto* status = xml->getChildByName("quickPresetsStatus");
    ASSERT_NE(status, nullptr);
    // 16 slots times an occupied and a loaded attribute give 32, from occupied0 first to loaded15
    // last.
    EXPECT_EQ(status->getNumAttributes(), 32);
    EXPECT_EQ(status->getAttributeName(0), "quickPreset_occupied0");
    EXPECT_EQ(status->getAttributeName(31), "quickPreset_loaded15");
    EXPECT_EQ(xml->getChildByName("quickPresets")->getNumChildElements(), 0);
}

TEST_F(QuickPresets, ReadingTheSlotsFollowsTheFlagsTagsAndDefaults)
{
    storeWithDryWet(3, 0.3); // the snapshots a state without "quickPresets" leaves in place

    struct Case
    {
        const char* what;
        const char* xml;
        juce::String expected;
        double recalledDryWet; // of slot 3, when occupied
    };
    // The cases run in order on one library, so each one loads over what the previous one left.
    const Case cases[] = {
        {"no quickPresets: the old snapshots stay",
         R"(<S noQuickPresetsLoaded="0"><quickPresetsStatus quickPreset_occupied3="1" quickPreset_loaded3="1"/></S>)",
         "3*", 0.3},
        {"no slot occupied: no loaded mark",
         R"(<S noQuickPresetsLoaded="1"><quickPresetsStatus quickPreset_occupied3="1" quickPreset_loaded3="1"/>
            <quickPresets><quickPreset3 dryWet="0.7"/></quickPresets></S>)",
         "3", 0.7},
        {"no status: every slot empty", R"(<S noQuickPresetsLoaded="0"><quickPresets/></S>)", "", 0.0},
        {"tags in capitals",
         R"(<S noQuickPresetsLoaded="0"><QUICKPRESETSSTATUS quickPreset_occupied3="1"/>
            <QUICKPRESETS><QUICKPRESET3 dryWet="0.8"/></QUICKPRESETS></S>)",
         "3", 0.8},
        {"attribute names in capitals are not found",
         R"(<S noQuickPresetsLoaded="0"><quickPresetsStatus QUICKPRESET_OCCUPIED3="1"/></S>)", "", 0.0},
    };

    for (const auto& c : cases)
    {
        const auto xml = juce::parseXML(c.xml);
        ASSERT_NE(xml, nullptr) << c.what;
        // Each case's XML is loaded as a state and read back through the same slot string.
        library().loadStateFromXml(xml.get(), true);

        EXPECT_EQ(slots(), c.expected) << c.what;

        // Only occupied slots are clicked, since a click on an empty slot would store rather than
        // recall.
        if (c.expected.isNotEmpty())
        {
            library().quickPresetClicked(3);
            EXPECT_DOUBLE_EQ(sequencer().dryWet, c.recalledDryWet) << c.what;
        }
    }
}

TEST_F(QuickPresets, PresetsOfOtherBuildsAndVersionsLoadAlike)
{
    auto& midiOut = instance->manager.midiOut;
    // The value saved with the preset is 70; it is changed to 33 afterwards, and the "midiOut"
    // element is stripped below, so a restore of 70 could only come from the file.
    midiOut.setCC(1, 70);
    const auto file = savePresetWithDryWet("Other", 0.35);
    midiOut.setCC(1, 33);

    // As a standalone build writes it (no "midiMappings", no "midiOut"), by a later version, in
    // capitals.
    auto xml = parse(file);
    xml->removeChildElement(xml->getChildByName("midiMappings"), true);
    xml->removeChildElement(xml->getChildByName("midiOut"), true);
    // A version number above any shown here and an upper-case root tag must not stop the load.
    xml->setAttribute("plugin-version", "9.9.9");
    xml->setTagName("KROSTINELTAG");
    writeXml(file, *xml);
    // The changed dry/wet shows that the load really applied the file's 0.35.
    sequencer().setDryWet(0.9, false);

    library().loadPresetWithName("Other");

    EXPECT_TRUE(popupTypes().empty());
    EXPECT_DOUBLE_EQ(sequencer().dryWet, 0.35);
    EXPECT_EQ(midiOut.outputs[1].cc, 33) << "the MIDI-output settings stay as they were";
}
