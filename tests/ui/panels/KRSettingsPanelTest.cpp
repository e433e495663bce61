/*
 * Checks the settings page built on a test instance: the fixed layout of its single column and the
 * captions to its left, the MIDI map channel box writing to and showing the mappings manager's
 * input channel, the Reset All button clearing every assignment without leaving an undo step, and
 * that the page built here has no MIDI inputs list and starts no MIDI manager timer. Each test
 * gets a fresh instance and page from the SettingsPage fixture. ChannelEvents counts channel
 * notifications so a test can see that showing a loaded channel sends nothing back.
 */
#include "core/KRGlobal.h"
#include "core/KRParametersIDs.h"
#include "ui/panels/KRPanelTestSupport.h"
#include "ui/panels/KRSettingsPanel.h"
#include "ui/panels/KRMidiMappingsListRow.h"
#include "ui/toolkit/KRFonts.h"

#include <gtest/gtest.h>

#include <memory>

using KRUiTest::leftButton;
using Rect = juce::Rectangle<int>;

namespace
{
/** Counts the mappings' input-channel notifications. */
struct ChannelEvents : KRMidiMappingsManager::Listener
{
    // Registering here and removing in the destructor keeps the manager from holding a pointer to
    // a destroyed listener when a test ends.
    explicit ChannelEvents(KRMidiMappingsManager& m) : mappings(m) { mappings.listeners.add(this); }
    ~ChannelEvents() override { mappings.listeners.remove(this); }
    void midiInputChannelChanged(int) override { ++count; }

    KRMidiMappingsManager& mappings;
    int count = 0;
};

struct SettingsPage : testing::Test
{
    // The expected rectangles below hold only for this 1067 x 732 size, set before any test reads
    // bounds.
    SettingsPage() { page->setSize(1067, 732); }

    KRTestInstance instance;
    KRMidiMappingsManager& mappings = instance.mappings;
    // Declared after the instance, so the members are built in order and the manager already
    // exists when the page is made.
    std::unique_ptr<KRSettingsPanel> page = std::make_unique<KRSettingsPanel>(instance.manager);
};
} // namespace

TEST_F(SettingsPage, LaysOutOneColumnWithCaptionsLeftOfIt)
{
    EXPECT_EQ(page->mapChannelBox->getBounds(), Rect(305, 51, 457, 29));
    EXPECT_EQ(page->mappingsList->getBounds(), Rect(305, 93, 457, 543));
    EXPECT_EQ(page->fontSizeSelector->getBounds(), Rect(305, 649, 457, 23));
    EXPECT_EQ(page->resetAllButton->getBounds(), Rect(781, 104, 90, 22));
    EXPECT_EQ(page->mappingsList->listBox->getRowHeight(), 29);

    // Each caption ends 21 px left of the column, centred on its widget; "MIDI Mappings" near the
    // list's top, level with "Reset All".
    EXPECT_EQ(page->mapChannelLabel->getBounds(), Rect(71, 54, 213, 22));
    EXPECT_EQ(page->mappingsLabel->getBounds(), Rect(71, 104, 213, 22));
    EXPECT_EQ(page->fontSizeLabel->getBounds(), Rect(71, 649, 213, 22));
    // The caption font is bold at 0.014 of the page height: 0.014 x 732 = 10.248.
    EXPECT_FLOAT_EQ(page->fontSizeLabel->getFont().getHeight(),
                    KRFonts::fonts().bold(0.014f * 732.0f).getHeight());
    EXPECT_EQ(page->mapChannelLabel->getText(), "MIDI Map Channel");
    EXPECT_EQ(page->resetAllButton->getComponentID(), KRParametersIDs::resetMidiMaps);
}

TEST_F(SettingsPage, TheChannelBoxSetsTheChannelLearnedFunctionsListenOn)
{
    const struct
    {
        const char* item;
        int channel;
    } cases[] = {{"16", 16}, {"OMNI", 0}, {"5", 5}};

    for (const auto& c : cases)
    {
        // The item is found by its text, so the cases do not depend on the list's order; OMNI
        // stands for channel 0.
        const auto index = KRGlobal::midiChannelOtionsStrings.indexOf(c.item);
        page->mapChannelBox->setSelectedItemIndex(index, juce::sendNotificationSync);
        EXPECT_EQ(mappings.midiInputChannel, c.channel) << c.item;
    }
}

TEST_F(SettingsPage, ShowsALoadedChannelWithoutWritingItBack)
{
    ChannelEvents events(mappings);

    juce::XmlElement state("midiMappings");
    state.setAttribute("midiInputChannel", 9);
    mappings.loadFromXml(&state, false);
    // Lets any asynchronous update reach the box before it is read; a count of 1 means only the
    // load notified, not the box showing the value.
    KRMessageLoop::runUntilIdle();

    EXPECT_EQ(page->mapChannelBox->getText(), "9");
    EXPECT_EQ(events.count, 1);

    // A number the box does not list shows nothing and stays.
    mappings.setMidiInputChannel(20);
    KRMessageLoop::runUntilIdle();
    // 20 is not among the options, so nothing is selected, yet the manager keeps 20 because the
    // box does not write its empty selection back.
    EXPECT_EQ(page->mapChannelBox->getSelectedItemIndex(), -1);
    EXPECT_EQ(mappings.midiInputChannel, 20);

    // A page built on a stored channel shows it.
    mappings.setMidiInputChannel(12);
    // This page is shown the stored channel at construction, with no message loop run.
    KRSettingsPanel another(instance.manager);
    EXPECT_EQ(another.mapChannelBox->getText(), "12");
}

TEST_F(SettingsPage, ResetAllClearsEveryAssignmentAndIsNoUndoStep)
{
    // Every fifth controller gets a CC and a different note, so both kinds of assignment need
    // clearing.
    for (int i = 0; i < KRMidiMappingsManager::numControllers; i += 5)
    {
        mappings.setControllerCC(i, i);
        mappings.setControllerNote(i, 127 - i);
    }
    mappings.setCCModeActiveWithIndex(1, false);
    KRUndoSteps undo(instance.manager);
    // Marking before the click lets stepsBackToMark count only what Reset All adds.
    undo.mark();
    KRDesktopMouse mouse(*page);
    KRMessageLoop::runUntilIdle();

    mouse.click(page->resetAllButton->getBounds().getCentre().toFloat(), leftButton);
    KRMessageLoop::runUntilIdle();

    for (const auto& c : mappings.controllers)
    {
        EXPECT_EQ(c.cc, KRMidiMappingsManager::none) << c.parameterID;
        EXPECT_EQ(c.note, KRMidiMappingsManager::none) << c.parameterID;
    }
    // Controller 1's mode, switched off above, is left as it was by the reset.
    EXPECT_FALSE(mappings.controllers[1].ccMode);

    auto& list = *page->mappingsList->listBox;
    int rowsShown = 0;
    for (int row = 0; row < KRMidiMappingsManager::numControllers; ++row)
        if (auto* item = dynamic_cast<KRMidiMappingsListRow*>(list.getComponentForRowNumber(row)))
        {
            // A row shows either its CC box or its note box, so the visible one is read.
            auto& box = item->ccBox->isVisible() ? *item->ccBox : *item->noteBox;
            EXPECT_EQ(box.getText(), "-") << row;
            ++rowsShown;
        }
    // Only rows the list has built a component for are checked; more than 10 shows the check
    // covered many rows.
    EXPECT_GT(rowsShown, 10);
    EXPECT_EQ(undo.stepsBackToMark(), 0);
}

TEST_F(SettingsPage, APluginsPageShowsNoMidiInputsAndAsksForNone)
{
    page->setVisible(true);
    EXPECT_EQ(page->midiInputsList, nullptr);
    EXPECT_FALSE(instance.manager.midiManager.isTimerRunning());
}
