/*
 * Tests the MIDI-mappings list. The fixture sizes the list to 457 x 543, sets 29 px rows and fills
 * it, and row(r) fetches the visible row component for a function index. The tests check labels
 * and box contents, that a choice stores its number in the manager's controllers, switching
 * between CC and note mode, rows reused after scrolling, a learn completed on another thread, and
 * numbers that fall outside the boxes' lists.
 */
#include "core/KRParametersIDs.h"
#include "ui/panels/KRMidiMappingsList.h"
#include "ui/panels/KRPanelTestSupport.h"
#include "ui/panels/KRMidiMappingsListRow.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
/** The list as the settings page holds it in a 1067 x 732 editor: about 18 rows show. */
struct MappingsList : testing::Test
{
    // Rows are built only after the size and row height are set, and updateContent makes the
    // visible rows exist before any test reads them.
    MappingsList()
    {
        list.setSize(457, 543);
        list.listBox->setRowHeight(29);
        list.listBox->updateContent();
    }

    KRMidiMappingsListRow& row(int r)
    {
        // getComponentForRowNumber gives null for a row that is not on screen. The throw turns
        // that into a reported test failure instead of a null dereference.
        auto* item = dynamic_cast<KRMidiMappingsListRow*>(list.listBox->getComponentForRowNumber(r));
        if (item == nullptr)
            throw std::runtime_error("row " + std::to_string(r) + " is not showing");
        return *item;
    }

    // Members are built in declaration order, so the manager exists before the list takes a
    // pointer to it.
    KRTestInstance instance;
    KRMidiMappingsManager& mappings = instance.mappings;
    KRMidiMappingsList list{&mappings};
};

void choose(juce::ComboBox& box, int index)
{
    // Sync notification runs the box's change handler before this returns, so the manager can be
    // checked at once.
    box.setSelectedItemIndex(index, juce::sendNotificationSync);
}
} // namespace

TEST_F(MappingsList, ShowsEveryFunctionByNameWithItsNumbersAndNoteNames)
{
    EXPECT_EQ(list.getNumRows(), 57);
    EXPECT_EQ(list.listBox->getName(), "Midi Mappings List");
    EXPECT_EQ(row(1).nameLabel->getText(), "Transport Sync");
    EXPECT_EQ(row(0).getName(), "");

    auto& notes = *row(0).noteBox;
    auto& numbers = *row(0).ccBox;
    // The note box holds "-" (ID 255) and then 128 notes, so index i is note i − 1: index 1 "C-2",
    // index 61 "C3" (note 60), index 128 "G8" (note 127). The CC box maps index i to CC i − 1 the
    // same way.
    EXPECT_EQ(notes.getNumItems(), 129);
    EXPECT_EQ(notes.getItemText(0), "-");
    EXPECT_EQ(notes.getItemId(0), 255);
    EXPECT_EQ(notes.getItemText(1), "C-2");
    EXPECT_EQ(notes.getItemText(61), "C3");
    EXPECT_EQ(notes.getItemText(128), "G8");
    EXPECT_EQ(numbers.getItemText(1), "CC0");
    EXPECT_EQ(numbers.getItemText(128), "CC127");

    // Unassigned, in the default controller mode: "-" in the visible box.
    EXPECT_TRUE(numbers.isVisible());
    EXPECT_FALSE(notes.isVisible());
    EXPECT_EQ(numbers.getText(), "-");
}

TEST_F(MappingsList, AChoiceStoresItsNumber)
{
    const auto undo = mappings.getControllerWithName(KRParametersIDs::undo)->index;
    auto& item = row(undo);

    // Index 65 stores CC 64, and index 0, the "-" entry, stores none.
    choose(*item.ccBox, 65);
    EXPECT_EQ(mappings.controllers[(size_t)undo].cc, 64);
    choose(*item.ccBox, 0);
    EXPECT_EQ(mappings.controllers[(size_t)undo].cc, KRMidiMappingsManager::none);
    // 129 − 68 = 61, the "C3" entry, which stores note 60.
    choose(*item.noteBox, item.noteBox->getNumItems() - 68);
    EXPECT_EQ(item.noteBox->getText(), "C3");
    EXPECT_EQ(mappings.controllers[(size_t)undo].note, 60);
}

TEST_F(MappingsList, TheSwitchChangesTheModeAndKeepsBothNumbers)
{
    mappings.setControllerCC(4, 20);
    mappings.setControllerNote(4, 61);
    auto& item = row(4);

    // runUntilIdle lets the click's queued handling finish. The mode moves to note, both stored
    // numbers survive, and the row now shows the note box with 61 as "C#3".
    item.modeButton->triggerClick();
    KRMessageLoop::runUntilIdle();

    const auto& c = mappings.controllers[4];
    EXPECT_FALSE(c.ccMode);
    EXPECT_EQ(c.cc, 20);
    EXPECT_EQ(c.note, 61);
    EXPECT_FALSE(row(4).ccBox->isVisible());
    EXPECT_TRUE(row(4).noteBox->isVisible());
    EXPECT_EQ(row(4).noteBox->getText(), "C#3");
    EXPECT_EQ(row(4).modeButton->getButtonText(), "NOTE");
}

TEST_F(MappingsList, ARowReusedAfterScrollingDrivesItsNewFunction)
{
    auto& listBox = *list.listBox;
    // Scrolling to the end, back to the top and then to row 50 makes the list reuse row
    // components, so the row shown at 50 must act on function 50 only. Index 10 stores CC 9 there,
    // and every other controller stays none.
    listBox.scrollToEnsureRowIsOnscreen(56);
    listBox.scrollToEnsureRowIsOnscreen(0);
    listBox.scrollToEnsureRowIsOnscreen(50);
    KRMessageLoop::runUntilIdle();

    choose(*row(50).ccBox, 10);

    for (const auto& c : mappings.controllers)
        EXPECT_EQ(c.cc, c.index == 50 ? 9 : KRMidiMappingsManager::none) << c.index;
}

TEST_F(MappingsList, ALearnCompletedOffTheMessageThreadShows)
{
    {
        // The learn is armed under mappingsLock, and then a separate thread feeds a CC 33 message
        // to processMidiBuffer.
        const juce::ScopedLock sl(mappings.mappingsLock);
        mappings.learnIndex = 3;
        mappings.learnArmed = true;
    }

    std::thread audio(
        [&]
        {
            juce::MidiBuffer buffer;
            buffer.addEvent(juce::MidiMessage::controllerEvent(1, 33, 90), 0);
            mappings.processMidiBuffer(buffer);
        });
    audio.join();

    EXPECT_EQ(mappings.controllers[3].cc, 33);
    // The row is refreshed asynchronously, so KRWait::until keeps polling until the box reads
    // "CC33".
    EXPECT_TRUE(KRWait::until([this] { return row(3).ccBox->getText() == "CC33"; }))
        << "the row shows " << row(3).ccBox->getText();
}

TEST_F(MappingsList, ANumberTheBoxesDoNotListShowsNothingAndStays)
{
    mappings.setControllerCC(2, 200);
    mappings.setControllerNote(2, 300);
    KRMessageLoop::runUntilIdle();

    // 200 and 300 lie beyond both lists, so the box selects nothing (−1). Refreshing the row must
    // leave both stored numbers as they were.
    EXPECT_EQ(row(2).ccBox->getSelectedItemIndex(), -1);
    EXPECT_EQ(mappings.controllers[2].cc, 200);
    EXPECT_EQ(mappings.controllers[2].note, 300);
}
