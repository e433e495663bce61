/*
 * Tests the editor's bottom row of quick preset slots against the library. The fixture turns each
 * slot into one character: '.' for empty, 'o' for occupied and 'L' for loaded. A whole row then
 * compares as one string, read either from the properties on each button or from the library's
 * state. Drawn colours are checked by rendering a slot and sampling pixels. Tests act through the
 * library or by clicking buttons, then wait or deliver pending messages before reading the row.
 */
#include "core/KRColours.h"
#include "library/KRBottomPanel.h"
#include "support/KREditorFixture.h"
#include "support/KRUndoSteps.h"

#include <gtest/gtest.h>

namespace
{
class QuickPresetBarTest : public EditorFixture
{
protected:
    // Dereferences the editor's panel, so it needs an open editor.
    KRBottomPanel& bar() { return *editor->bottomPanel; }
    KRTextButton& slot(int i) { return *bar().quickPresetButtons[(size_t)i]; }

    /** Each slot as its button shows it: '.' empty, 'o' occupied, 'L' loaded. */
    std::string shown()
    {
        std::string s;
        for (int i = 0; i < KRLibraryManager::numQuickPresets; ++i)
        {
            const auto& p = slot(i).getProperties();
            // Loaded is tested before occupied, so a slot that is both shows 'L'.
            s += (bool)p[KRBottomPanel::loadedProperty]     ? 'L'
                 : (bool)p[KRBottomPanel::occupiedProperty] ? 'o'
                                                            : '.';
        }
        return s;
    }

    /** The same, read from the library. */
    std::string inLibrary()
    {
        std::string s;
        for (const auto& state : library().getQuickPresetsState())
            s += state.loaded ? 'L' : state.occupied ? 'o' : '.';
        return s;
    }

    /** The colour a slot's box is filled with, beside its text. */
    juce::Colour boxColour(int i)
    {
        const auto image = KRUiTest::render(slot(i));
        // One eighth of the width at half height lands inside the box, left of the slot's text.
        return image.getPixelAt(image.getWidth() / 8, image.getHeight() / 2);
    }
};
} // namespace

TEST_F(QuickPresetBarTest, ShowsTheSlotsFromTheStart)
{
    closeEditor();
    // Storing into empty slot 4 loads it; storing into slot 2 then makes 2 the loaded one and
    // leaves 4 only occupied, giving "..L.o".
    library().quickPresetClicked(4);
    library().quickPresetClicked(2);
    openEditor();

    EXPECT_EQ(shown(), "..L.o...........");
}

TEST_F(QuickPresetBarTest, AClickStoresOrRecallsAsOneUndoStepOnTheRelease)
{
    KRUndoSteps steps(manager());
    auto& sequencer = instance->sequencer;
    auto& history = manager().actionManager;
    // stepsBackToMark later counts the undo steps added after this point.
    steps.mark();

    // Store the present pattern into slot 1, change the pattern, store it into slot 2.
    sequencer.setShuffle(0.2, false);
    click(slot(0));
    sequencer.setShuffle(0.4, false);
    click(slot(1));
    EXPECT_EQ(shown(), "oL..............");
    EXPECT_EQ(shown(), inLibrary());

    // Pressing only shows the slot pressed; the recall comes with the release.
    mouse->press(centreOf(slot(0)), KRUiTest::leftButton);
    // Delivers what the press queued, so the row is read after the bar has reacted to it.
    ASSERT_TRUE(KRDelivery::everythingWaiting());
    // While pressed, the slot's box turns green although its state stays occupied.
    EXPECT_EQ(boxColour(0), KRColours::clearGreen);
    EXPECT_EQ(shown(), "oL..............");
    mouse->release();
    // The recall makes slot 0 loaded and slot 1 only occupied.
    KRWait::until([this] { return shown() == "Lo.............."; });
    EXPECT_EQ(shown(), "Lo..............");
    EXPECT_EQ(sequencer.shuffle, 0.2);

    // One undo step takes the recall back, pattern and loaded slot.
    history.undo();
    KRWait::until([this] { return shown() == "oL.............."; });
    EXPECT_EQ(sequencer.shuffle, 0.4);
    EXPECT_EQ(shown(), "oL..............");
    history.redo();
    KRWait::until([this] { return shown() == "Lo.............."; });
    EXPECT_EQ(shown(), "Lo..............");

    // Two stores plus one recall; the undo and redo leave the count at three.
    EXPECT_EQ(steps.stepsBackToMark(), 3);
}

TEST_F(QuickPresetBarTest, ARightPressNeitherStoresNorRecalls)
{
    KRUndoSteps steps(manager());
    steps.mark();

    click(slot(3), KRUiTest::rightButton);
    // The editor's learn menu may have opened on it; it is not the bar's business.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE(KRDelivery::everythingWaiting());

    EXPECT_EQ(inLibrary(), "................");
    EXPECT_EQ(steps.stepsBackToMark(), 0);
}

TEST_F(QuickPresetBarTest, ClearAllAsksFirstThenEmptiesEverySlotAndIsNotUndoable)
{
    savePresetWithDryWet("Alpha", 0.5);
    // Slots 0 and 5 end up occupied and slot 15, stored last, loaded.
    for (const juce::uint8 s : {0, 5, 15})
        library().quickPresetClicked(s);
    ASSERT_EQ(shown(), "o....o.........L");
    const auto file = library().getPresetFile("Alpha");
    const auto stored = file.loadFileAsString();

    KRUndoSteps steps(manager());
    steps.mark();

    click(*bar().clearAllButton);
    ASSERT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::confirmClearQuickPresets});
    EXPECT_EQ(popupText(KRPopupType::confirmClearQuickPresets), "Clear all quick presets?");
    // Escape answers no: the popup closes and neither the slots nor the preset file change.
    pressKey(KRX11::escapeKey);

    EXPECT_TRUE(popups().popups.empty());
    EXPECT_EQ(shown(), "o....o.........L") << "NO changes nothing";
    EXPECT_EQ(file.loadFileAsString(), stored);

    click(*bar().clearAllButton);
    pressKey(KRX11::returnKey);

    EXPECT_EQ(shown(), "................");
    // After the confirmed clear, the text of the preset file differs from before.
    EXPECT_NE(file.loadFileAsString(), stored);
    // The clear adds no undo step.
    EXPECT_EQ(steps.stepsBackToMark(), 0);
}

TEST_F(QuickPresetBarTest, TheLearnedClearAllActsWithoutAsking)
{
    library().quickPresetClicked(3);
    auto& mappings = instance->mappings;
    // Maps the clear-all control to CC 30, so a value of 127 on that CC clears every slot with no
    // popup.
    mappings.setControllerCC(mappings.getControllerWithName("Clear_All_Quick_Presets")->index, 30);

    mappings.controllerChanged(30, 127, true);
    KRWait::until([this] { return shown() == "................"; });

    EXPECT_EQ(shown(), "................");
    EXPECT_TRUE(popups().popups.empty());
}

TEST_F(QuickPresetBarTest, SlotsAreDarkGreyOrGreenWithTheNumberOnlyWhenOccupied)
{
    library().quickPresetClicked(1);
    library().quickPresetClicked(2);
    ASSERT_EQ(shown(), ".oL.............");

    // Empty slots are drawn darker grey, occupied ones light grey and the loaded one green.
    EXPECT_EQ(boxColour(0), KRColours::mainLightGrayDarker);
    EXPECT_EQ(boxColour(1), KRColours::mainLightGray);
    EXPECT_EQ(boxColour(2), KRColours::clearGreen);

    // An empty slot shows "+" dimmed, an occupied one its number in white.
    EXPECT_GT(KRUiTest::countPixels(KRUiTest::render(slot(0)), KRColours::whiteInactiveText), 0);
    EXPECT_EQ(KRUiTest::countPixels(KRUiTest::render(slot(0)), KRColours::whiteActiveText), 0);
    EXPECT_GT(KRUiTest::countPixels(KRUiTest::render(slot(1)), KRColours::whiteActiveText), 0);
}

TEST_F(QuickPresetBarTest, OnlyTheEndsOfTheRowAreRounded)
{
    const auto cornerFilled = [this](int i, bool right)
    {
        const auto image = KRUiTest::render(slot(i));
        // The sample point is moved in by 4% of the height, rounded up (a height of 25 gives 1
        // pixel), so it sits where a rounded corner would be transparent.
        const auto inset = (int)std::ceil(0.04f * (float)image.getHeight());
        const auto x = right ? image.getWidth() - 1 - inset : inset;
        return image.getPixelAt(x, inset).getAlpha() == 255;
    };

    // Slot 0 is rounded only on its left, slot 15 only on its right, and slot 7 on neither side.
    EXPECT_FALSE(cornerFilled(0, false));
    EXPECT_TRUE(cornerFilled(0, true));
    EXPECT_TRUE(cornerFilled(7, false));
    EXPECT_TRUE(cornerFilled(7, true));
    EXPECT_TRUE(cornerFilled(15, false));
    EXPECT_FALSE(cornerFilled(15, true));
}
