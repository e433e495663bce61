/*
 * Tests the header's preset strip. It checks that the name, library and save controls open and
 * close the library and light up together, and that the name and favourite star follow library
 * changes made anywhere. It also checks that next and previous step through the preset list and
 * wrap at either end. The fixture's accessors reach the strip through
 * editor->headerPanel->presetController, and each test drives the library directly or clicks the
 * strip's buttons. Expected names are read back from library().presetNames, so the tests do not
 * depend on the factory list's order or length.
 */
#include "library/KRLibraryPanel.h"
#include "support/KREditorFixture.h"
#include "ui/panels/KRHeaderPanel.h"
#include "ui/panels/KRPresetController.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using ButtonSlot = std::unique_ptr<KRDrawableButton> KRPresetController::*;

class PresetControllerTest : public EditorFixture
{
protected:
    KRPresetController& strip() { return *editor->headerPanel->presetController; }
    juce::String shownName() { return strip().presetNameButton->getButtonText(); }
    bool starLit() { return strip().favouriteButton->getToggleState(); }

    /** The three controls that open and close the library, in the order name, library, save. */
    juce::Button& libraryControl(int i)
    {
        if (i == 0)
            return *strip().presetNameButton;
        // Index 1 is the library button, and any index other than 0 or 1 gives the save button.
        // The tests only pass 0, 1 and 2.
        return i == 1 ? *strip().libraryButton : *strip().saveButton;
    }

    void expectLibraryControlsLit(bool lit)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(libraryControl(i).getToggleState(), lit) << "control " << i;
    }
};
} // namespace

TEST_F(PresetControllerTest, NameLibraryAndSaveOpenAndCloseTheLibraryAndLightTogether)
{
    for (int opener = 0; opener < 3; ++opener)
        for (int closer = 0; closer < 3; ++closer)
        {
            SCOPED_TRACE(juce::String(opener) + " then " + juce::String(closer));
            click(libraryControl(opener));
            EXPECT_TRUE(manager().showLibrary);
            EXPECT_TRUE(editor->libraryPanel->isVisible());
            expectLibraryControlsLit(true);

            // Only save puts the keyboard focus into the name field.
            EXPECT_EQ(editor->libraryPanel->nameEditor->hasKeyboardFocus(false), opener == 2);

            click(libraryControl(closer));
            EXPECT_FALSE(manager().showLibrary);
            expectLibraryControlsLit(false);
        }
}

TEST_F(PresetControllerTest, AnExtraPageDarkensTheLibraryControls)
{
    click(*strip().libraryButton);
    ASSERT_TRUE(manager().showLibrary);

    // Opening the settings page, one of the extra pages, closes the library, so all three controls
    // must go dark.
    click(*editor->headerPanel->settingsButton);

    EXPECT_FALSE(manager().showLibrary);
    expectLibraryControlsLit(false);
}

TEST_F(PresetControllerTest, NameAndStarFollowChangesMadeElsewhere)
{
    // A fresh editor starts on the preset named INIT, which is not marked.
    EXPECT_EQ(shownName(), "INIT");
    EXPECT_FALSE(starLit());

    library().savePreset("Alpha", false);
    EXPECT_EQ(shownName(), "Alpha");

    library().setPresetFavorite("Alpha");
    EXPECT_TRUE(starLit());

    // The rename is done by index with the library shown. The strip must pick up the new name and
    // keep the favourite mark, which moves with the preset.
    manager().setShowLibrary(true, false);
    library().renamePreset(library().presetNames.indexOf("Alpha"), "Beta");
    EXPECT_EQ(shownName(), "Beta");
    EXPECT_TRUE(starLit());

    // Removing the loaded preset leaves nothing loaded, so the strip shows noPresetText and an
    // unlit star.
    library().removePreset("Beta");
    EXPECT_EQ(shownName(), KRPresetController::noPresetText);
    EXPECT_FALSE(starLit());
}

TEST_F(PresetControllerTest, TheStarMarksTheLoadedPresetAndShowsWhatTheLibraryReports)
{
    library().savePreset("Alpha", false);

    click(*strip().favouriteButton);
    EXPECT_TRUE(library().isPresetFavorite("Alpha"));
    EXPECT_TRUE(starLit());

    click(*strip().favouriteButton);
    EXPECT_FALSE(library().isPresetFavorite("Alpha"));
    EXPECT_FALSE(starLit());

    // With nothing loaded the library has no file to mark.
    library().removePreset("Alpha");
    click(*strip().favouriteButton);
    EXPECT_FALSE(starLit());
}

TEST_F(PresetControllerTest, TheStarReadsTheMarkAgainOnceAnImportReplacedTheLoadedPreset)
{
    library().savePreset("Alpha", false);
    click(*strip().favouriteButton);
    ASSERT_TRUE(starLit());

    // The same preset, unmarked, imported over the loaded one.
    const auto incoming = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Incoming");
    // This writes a copy of Alpha's saved file into a folder outside the library, with its
    // favourite attribute flipped from "1" to "0". It imports under the same name, so the import
    // replaces the loaded preset.
    const auto unmarked = writeFile(
        incoming.getChildFile("Alpha.osnl"),
        library().getPresetFile("Alpha").loadFileAsString().replace("favorite=\"1\"", "favorite=\"0\""));
    // This guards the text replacement. If the saved file no longer spells the attribute this way,
    // the test stops here instead of importing a marked copy.
    ASSERT_TRUE(unmarked.loadFileAsString().contains("favorite=\"0\""));

    // The import runs as jobs. The first finishJobs runs them until the replace confirmation
    // appears. removeWithType clears that popup, passing 1. The second finishJobs completes the
    // import, and settle lets the strip catch up.
    library().startImport({unmarked});
    finishJobs();
    popups().removeWithType(KRPopupType::confirmReplacePresets, 1);
    finishJobs();
    settle();

    ASSERT_EQ(library().getCurrentPresetName(), "Alpha");
    ASSERT_FALSE(library().isPresetFavorite("Alpha"));
    EXPECT_FALSE(starLit());

    // So the next click marks it, as the star shows.
    click(*strip().favouriteButton);
    EXPECT_TRUE(library().isPresetFavorite("Alpha"));
    EXPECT_TRUE(starLit());
}

TEST_F(PresetControllerTest, NextAndPreviousStepThroughTheListAndWrap)
{
    library().savePreset("Alpha", false);
    const auto& names = library().presetNames;
    const auto alpha = names.indexOf("Alpha");
    const auto n = names.size();

    struct Step
    {
        // This is a pointer to member, so one loop body can click either nextButton or
        // previousButton through strip().*step.button.
        ButtonSlot button;
        int offset;
    };
    for (const auto& step :
         {Step{&KRPresetController::nextButton, 1}, Step{&KRPresetController::previousButton, -1}})
    {
        library().loadPresetWithName("Alpha");
        click(*(strip().*step.button));
        // Adding n before the modulo keeps the index non-negative. For example, with Alpha at 0
        // and n of 5, previous gives (0 - 1 + 5) % 5 = 4, the last name.
        EXPECT_EQ(shownName(), names[(alpha + step.offset + n) % n]);
    }

    // Starting from the last preset, next wraps to index 0, and previous then wraps back to n - 1.
    library().loadPresetWithName(names[n - 1]);
    click(*strip().nextButton);
    EXPECT_EQ(shownName(), names[0]);

    click(*strip().previousButton);
    EXPECT_EQ(shownName(), names[n - 1]);
}

TEST_F(PresetControllerTest, WithNothingLoadedNextLoadsTheFirstAndPreviousTheLast)
{
    library().savePreset("Alpha", false);

    for (const auto& [button, expected] :
         {std::pair<ButtonSlot, int>{&KRPresetController::nextButton, 0},
          std::pair<ButtonSlot, int>{&KRPresetController::previousButton, -1}})
    {
        // Saving and then removing a throwaway preset leaves nothing loaded before each click.
        library().savePreset("Doomed", false);
        library().removePreset("Doomed");
        ASSERT_EQ(shownName(), KRPresetController::noPresetText);

        click(*(strip().*button));
        const auto& names = library().presetNames;
        // An expected value of -1 stands for the last name. For example, with 4 names, (-1 + 4) %
        // 4 = 3.
        EXPECT_EQ(shownName(), names[(expected + names.size()) % names.size()]);
    }
}
