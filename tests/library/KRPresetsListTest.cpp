/*
 * GUI tests for the library panel's preset list, run through an editor fixture that saves two user
 * presets and opens the library before each test. The helpers find a preset's row by name, scroll
 * it into view and wait for it to be refreshed, or open a row's rename field, or check a preset's
 * file on disk. Each test acts on the list by clicking, typing and pressing keys. It then checks
 * the files, the library's name list, the row widgets and the popups. Tests that change the
 * presets folder partway through call KRDelivery::everythingWaiting so the pending updates are
 * handled before the next step.
 */
#include "library/KRLibraryPanel.h"
#include "library/KRPresetItem.h"
#include "library/KRPresetsList.h"
#include "ui/panels/KRSlidersSequencer.h"
#include "support/KREditorFixture.h"

#include <gtest/gtest.h>

namespace
{
class PresetsListTest : public EditorFixture
{
protected:
    // Beta is saved after Alpha, and the tests expect Beta to be the loaded preset. The rename
    // test checks this as the current name, and the click test checks it as the highlighted row.
    PresetsListTest()
    {
        savePresetWithDryWet("Alpha", 0.2);
        savePresetWithDryWet("Beta", 0.3);
        showLibrary();
    }

    void showLibrary()
    {
        // The list may show up only after a later refresh, so the helper waits for isShowing
        // rather than testing it once.
        manager().setShowLibrary(true, false);
        EXPECT_TRUE(KRWait::until([this] { return list().isShowing(); }));
    }

    KRPresetsList& list() { return *editor->libraryPanel->presetsList; }
    juce::ListBox& listBox() { return *list().listBox; }

    /** The row that shows a preset, scrolled into view. */
    KRPresetItem& rowOf(const juce::String& name)
    {
        // The row number is taken from the preset's index in presetNames, so list rows and that
        // array are expected to share one order.
        const auto row = library().presetNames.indexOf(name);
        EXPECT_GE(row, 0) << name;
        listBox().scrollToEnsureRowIsOnscreen(row);
        // The lookup is repeated on every call because the list box may swap or reuse the
        // component that holds a row.
        const auto item = [this, row]
        { return dynamic_cast<KRPresetItem*>(listBox().getComponentForRowNumber(row)); };
        KRWait::until(
            [&]
            {
                // The wait holds until the row component has been refreshed for this preset. Its
                // label shows the name, or, while the rename field is open, whatever has been
                // typed into it.
                return item() != nullptr && item()->presetName == name &&
                       (item()->nameLabel->isBeingEdited() || item()->nameLabel->getText() == name);
            });
        // Throwing here means callers never get a reference to a missing row.
        if (item() == nullptr)
            throw std::logic_error("no row shows " + name.toStdString());
        return *item();
    }

    /** Opens a row's rename field with its button and types into it. */
    juce::TextEditor& startRenaming(KRPresetItem& row, const juce::String& typed)
    {
        // The edit button opens the label's editor. Selecting everything first makes the typed
        // text replace the old name rather than add to it.
        click(*row.editButton);
        auto* field = row.nameLabel->getCurrentTextEditor();
        if (field == nullptr)
            throw std::logic_error("the rename field did not open");
        field->selectAll();
        field->insertTextAtCaret(typed);
        return *field;
    }

    // Existence is checked on disk through the preset's file, not through the list.
    bool exists(const juce::String& name) { return library().getPresetFile(name).existsAsFile(); }
};
} // namespace

TEST_F(PresetsListTest, RowsPastTheListHaveNoComponent)
{
    const auto n = list().getNumRows();
    ASSERT_EQ(n, library().presetNames.size());

    // Rows at or past the end give nullptr, whether a row component is passed in to reuse or none
    // is.
    EXPECT_EQ(list().refreshComponentForRow(n, false, new KRPresetItem()), nullptr);
    EXPECT_EQ(list().refreshComponentForRow(n + 7, true, nullptr), nullptr);
    EXPECT_NE(listBox().getComponentForRowNumber(0), nullptr);
}

TEST_F(PresetsListTest, FactoryRowsShowNameAndStarUserRowsAlsoRenameAndDelete)
{
    // Two factory names (INIT and the factory entry at index 1) and one user preset are checked.
    // Only the user row gets the rename and delete buttons.
    for (const auto& name : {juce::String("INIT"), library().factoryPresetNames[1], juce::String("Beta")})
    {
        SCOPED_TRACE(name);
        auto& row = rowOf(name);
        const auto user = name == "Beta";

        EXPECT_EQ(row.nameLabel->getText(), name);
        EXPECT_TRUE(row.favoriteButton->isVisible());
        EXPECT_EQ(row.editButton->isVisible(), user);
        EXPECT_EQ(row.deleteButton->isVisible(), user);
        // The name label is laid out to end exactly where the star button begins.
        EXPECT_EQ(row.nameLabel->getRight(), row.favoriteButton->getX());
    }
}

TEST_F(PresetsListTest, TheRenameButtonOpensAFilteredFieldAndReturnRenames)
{
    auto& row = rowOf("Alpha");
    auto& field = startRenaming(row, "Ga/mm:a");
    EXPECT_TRUE(row.editButton->getToggleState());
    // The field drops the characters it filters, so "Ga/mm:a" becomes "Gamma".
    EXPECT_EQ(field.getText(), "Gamma");

    pressKey(KRX11::returnKey);

    EXPECT_TRUE(exists("Gamma"));
    EXPECT_FALSE(exists("Alpha"));
    // Renaming a preset that is not loaded leaves the loaded preset, Beta, as it was.
    EXPECT_EQ(library().getCurrentPresetName(), "Beta");
    // The row is fetched again by name, since the rename can reorder the list.
    EXPECT_FALSE(rowOf("Gamma").editButton->getToggleState());

    // A second click on the button closes the field and renames as well.
    auto& again = rowOf("Gamma");
    startRenaming(again, "Delta");
    // A second click on the toggled edit button commits the typed name, just as Return does.
    click(*again.editButton);
    EXPECT_TRUE(exists("Delta"));
    EXPECT_FALSE(again.editButton->getToggleState());
    EXPECT_FALSE(again.nameLabel->isBeingEdited());

    // The next click opens it again.
    click(*again.editButton);
    EXPECT_TRUE(again.nameLabel->isBeingEdited());
}

TEST_F(PresetsListTest, ARenameActsOnThePresetTheRowShowedWhenItsFieldOpened)
{
    // This test shows that the field is tied to the preset its row showed when it opened, not to
    // the row number.
    auto& row = rowOf("Beta");
    startRenaming(row, "Gamma");

    // A preset arriving meanwhile moves Beta one row down.
    library().getPresetFile("Alpha").copyFileTo(library().presetsFolder.getChildFile("Aardvark.osnl"));
    library().updatePresetList();
    // This flushes the pending list update, so the rename happens after the rows have moved.
    ASSERT_TRUE(KRDelivery::everythingWaiting());
    ASSERT_TRUE(row.nameLabel->isBeingEdited());

    pressKey(KRX11::returnKey);

    EXPECT_TRUE(exists("Gamma"));
    EXPECT_FALSE(exists("Beta"));
    EXPECT_TRUE(exists("Alpha"));
    EXPECT_TRUE(exists("Aardvark"));
    // Only Beta was renamed. The preset that now sits on Beta's old row, and the new one, are both
    // untouched.
    EXPECT_EQ(library().presetNames.indexOf("Beta"), -1);
}

TEST_F(PresetsListTest, ARenameOfAPresetGoneMeanwhileIsRefused)
{
    auto& row = rowOf("Beta");
    startRenaming(row, "Gamma");

    // Beta's file goes away while its field is open, so committing the rename has nothing to act
    // on.
    library().getPresetFile("Beta").deleteFile();
    library().updatePresetList();
    ASSERT_TRUE(KRDelivery::everythingWaiting());

    pressKey(KRX11::returnKey);
    ASSERT_TRUE(KRDelivery::everythingWaiting());

    EXPECT_FALSE(exists("Gamma"));
    EXPECT_TRUE(exists("Alpha"));
    // After the refused rename, every visible row's label must again match presetNames at its
    // index, with no typed text left behind.
    for (int r = 0; r < list().getNumRows(); ++r)
    {
        if (auto* item = dynamic_cast<KRPresetItem*>(listBox().getComponentForRowNumber(r)))
        {
            EXPECT_EQ(item->nameLabel->getText(), library().presetNames[r]) << r;
        }
    }
}

TEST_F(PresetsListTest, DeleteAsksFirstAndOnlyYesDeletes)
{
    // The first pass answers No with Escape and keeps Beta. The second pass answers Yes with
    // Return and deletes it.
    for (const auto yes : {false, true})
    {
        SCOPED_TRACE(yes);
        click(*rowOf("Beta").deleteButton);

        ASSERT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::confirmDeletePreset});
        EXPECT_EQ(popupText(KRPopupType::confirmDeletePreset), "Delete preset Beta?");
        EXPECT_TRUE(exists("Beta")) << "nothing deleted before the answer";

        pressKey(yes ? KRX11::returnKey : KRX11::escapeKey);

        EXPECT_TRUE(popups().popups.empty());
        EXPECT_EQ(exists("Beta"), !yes);
        EXPECT_EQ(library().presetNames.contains("Beta"), !yes);
    }

    // Deleting does not close the library. Because Beta was the loaded preset, the current name
    // becomes empty.
    EXPECT_TRUE(manager().showLibrary);
    // The loaded preset is gone.
    EXPECT_EQ(library().getCurrentPresetName(), "");
}

TEST_F(PresetsListTest, ADeleteStillAskedWhenTheInstanceGoesIsDropped)
{
    // The confirmation is left unanswered while the editor and the instance are torn down. The
    // file must survive that.
    mouse->click(centreOf(*rowOf("Alpha").deleteButton), KRUiTest::leftButton);
    const auto file = library().getPresetFile("Alpha");

    closeEditor();
    instance.reset();
    ASSERT_TRUE(KRDelivery::everythingWaiting());

    EXPECT_TRUE(file.existsAsFile());
}

TEST_F(PresetsListTest, TheSelectionStaysOnItsPresetWhenTheListChanges)
{
    // Gamma is saved last, so it becomes the loaded preset.
    savePresetWithDryWet("Gamma", 0.4);
    showLibrary();
    const auto selected = [this]
    {
        const auto row = listBox().getSelectedRow();
        // A selected row of -1 is reported as "none".
        return row < 0 ? juce::String("none") : library().presetNames[row];
    };
    const auto highlightedRows = [this]
    {
        juce::StringArray names;
        // This collects every row flagged as highlighted. The click test shows that both the
        // selected row and the loaded row get the flag.
        for (int r = 0; r < list().getNumRows(); ++r)
            if (auto* item = dynamic_cast<KRPresetItem*>(listBox().getComponentForRowNumber(r));
                item && item->highlighted)
                names.add(item->presetName);
        return names.joinIntoString(", ");
    };

    click(*rowOf("Gamma").nameLabel);
    ASSERT_EQ(selected(), "Gamma");

    // A row above it deleted, then renamed to come below it: still Gamma.
    click(*rowOf("Alpha").deleteButton);
    pressKey(KRX11::returnKey);
    ASSERT_FALSE(exists("Alpha"));
    EXPECT_EQ(selected(), "Gamma");
    EXPECT_EQ(highlightedRows(), "Gamma") << "the loaded preset is the one last saved";

    // Zeta sorts after Gamma, so Gamma moves up a row while staying selected.
    startRenaming(rowOf("Beta"), "Zeta");
    pressKey(KRX11::returnKey);
    ASSERT_TRUE(exists("Zeta"));
    EXPECT_EQ(selected(), "Gamma");

    // Renamed from its own row, it keeps the selection under its new name.
    startRenaming(rowOf("Gamma"), "Omega");
    pressKey(KRX11::returnKey);
    ASSERT_TRUE(exists("Omega"));
    EXPECT_EQ(selected(), "Omega");

    // Deleted, it takes the selection with it.
    click(*rowOf("Omega").deleteButton);
    pressKey(KRX11::returnKey);
    EXPECT_EQ(selected(), "none");
    EXPECT_EQ(highlightedRows(), "");
}

TEST_F(PresetsListTest, ARenameTrimsBlanksAndRefusesANameOfBlanks)
{
    // Blanks at both ends are trimmed. A name made only of blanks is refused, and the label
    // returns to the old name.
    startRenaming(rowOf("Alpha"), "  Tide  ");
    pressKey(KRX11::returnKey);
    EXPECT_TRUE(exists("Tide"));
    EXPECT_FALSE(exists("Alpha"));

    startRenaming(rowOf("Tide"), "   ");
    pressKey(KRX11::returnKey);
    EXPECT_TRUE(exists("Tide"));
    EXPECT_EQ(library().presetNames.indexOf("   "), -1);
    EXPECT_EQ(rowOf("Tide").nameLabel->getText(), "Tide");
}

TEST_F(PresetsListTest, TheStarMarksAnyRowsPreset)
{
    // The star works on a user preset and a factory preset alike. Two clicks turn the mark back
    // off.
    for (const auto& name : {juce::String("Alpha"), juce::String("INIT")})
    {
        SCOPED_TRACE(name);
        click(*rowOf(name).favoriteButton);
        EXPECT_TRUE(library().isPresetFavorite(name));
        // The row is fetched again after each click in case the star change refreshed it.
        EXPECT_TRUE(rowOf(name).favoriteButton->getToggleState());

        click(*rowOf(name).favoriteButton);
        EXPECT_FALSE(library().isPresetFavorite(name));
        EXPECT_FALSE(rowOf(name).favoriteButton->getToggleState());
    }
}

TEST_F(PresetsListTest, AClickSelectsADoubleClickLoadsAndClosesTheLibrary)
{
    auto& alpha = rowOf("Alpha");
    // At the start only the loaded preset, Beta, is highlighted.
    EXPECT_FALSE(alpha.highlighted);
    EXPECT_TRUE(rowOf("Beta").highlighted);

    // A click on the name selects the row: it is highlighted beside the loaded one.
    click(*alpha.nameLabel);
    EXPECT_EQ(listBox().getSelectedRow(), library().presetNames.indexOf("Alpha"));
    EXPECT_TRUE(rowOf("Alpha").highlighted);
    EXPECT_TRUE(rowOf("Beta").highlighted);
    EXPECT_FALSE(rowOf("INIT").highlighted);
    EXPECT_EQ(library().getCurrentPresetName(), "Beta");
    EXPECT_TRUE(manager().showLibrary);

    doubleClick(*rowOf("Alpha").nameLabel);
    EXPECT_EQ(library().getCurrentPresetName(), "Alpha");
    // A double click loads Alpha's saved dry/wet value of 0.2 and closes the library.
    EXPECT_EQ(instance->sequencer.dryWet, 0.2);
    EXPECT_FALSE(manager().showLibrary);
}

// JUCE takes two presses at one place within the double-click time for a double click, whatever
// lies under each: the second press of a double click on a box's button must not reach the row
// (which would load its preset) or the grid that the closing box uncovered.
TEST_F(PresetsListTest, ADoubleClickOnABoxsButtonActsOnNothingUnderIt)
{
    // The enumerator order matches the buttons array below, which is indexed by (int)c.button.
    enum class Button
    {
        stop,
        ok,
        yes,
        no
    };
    struct Case
    {
        const char* name;
        KRPopupType type;
        Button button;
        bool overLibrary;
        // These are the values the box's callback is expected to report for the pressed button, as
        // listed in the cases table.
        std::vector<int> answers;
    };
    const auto stopped = KRPopupController::stoppedWaiting;
    const Case cases[] = {
        {"STOP WAITING over the list", KRPopupType::exporting, Button::stop, true, {stopped}},
        {"an error's OK over the list", KRPopupType::presetLoadFailed, Button::ok, true, {2}},
        {"a question's YES over the list", KRPopupType::confirmDeletePreset, Button::yes, true, {1}},
        {"a question's NO over the list", KRPopupType::confirmDeletePreset, Button::no, true, {0}},
        {"STOP WAITING over the grid", KRPopupType::importing, Button::stop, false, {stopped}},
        {"an error's OK over the grid", KRPopupType::importFailed, Button::ok, false, {2}},
        {"a question's YES over the grid", KRPopupType::confirmOverwritePreset, Button::yes, false, {1}},
        {"a question's NO over the grid", KRPopupType::confirmOverwritePreset, Button::no, false, {0}},
    };

    // Enough presets that their rows fill the list.
    for (int i = 0; i < 40; ++i)
        savePresetWithDryWet("Pad " + juce::String(i).paddedLeft('0', 2), 0.5);
    savePresetWithDryWet("Beta", 0.3);

    // The processor's saved state is compared before and after, to catch any change a stray press
    // makes to the pattern.
    const auto state = [this]
    {
        juce::MemoryBlock block;
        instance->processor.getStateInformation(block);
        return block;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        manager().setShowLibrary(c.overLibrary, false);
        ASSERT_TRUE(KRWait::until([&] { return list().isShowing() == c.overLibrary; }));
        settle();
        const auto before = state();
        const auto loaded = library().getCurrentPresetName();

        std::vector<int> answers;
        popups().addPopupMessage(
            c.type, "Alpha", [&answers](int r) { answers.push_back(r); }, nullptr,
            [] { return KRPopupController::stopOfferedAfterMs; });
        auto& box = *popups().popups.back();
        // For the waiting boxes, the test waits until the stop button exists. Other box types go
        // on at once.
        ASSERT_TRUE(KRWait::until(
            [&box]
            {
                return box.stopButton != nullptr ||
                       box.type != KRPopupType::exporting && box.type != KRPopupType::importing;
            }));
        juce::Component* buttons[] = {box.stopButton.get(), box.okButton.get(), box.yesButton.get(),
                                      box.noButton.get()};
        auto* button = buttons[(int)c.button];
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isShowing());
        // A point of the button over what a double click acts on: a preset's name in the list,
        // or the step grid.
        const auto acts = [this, &c](juce::Component* found)
        {
            if (found == nullptr)
                return false;
            if (c.overLibrary)
            {
                // The list's own row, which takes the presses around its preset's name.
                return listBox().isParentOf(found) && found->getNumChildComponents() > 0 &&
                       dynamic_cast<KRPresetItem*>(found->getChildComponent(0)) != nullptr;
            }
            return dynamic_cast<KRSlidersSequencer*>(found) != nullptr ||
                   found->findParentComponentOfClass<KRSlidersSequencer>() != nullptr;
        };
        // The button's bounds are converted into editor coordinates so that getComponentAt can be
        // called on the editor.
        const auto area = editor->getLocalArea(button, button->getLocalBounds());
        // Looked through, not hidden: a hidden box would lose the focus, and take it back.
        popups().setInterceptsMouseClicks(false, false);
        juce::Point<int> at;
        juce::Component* under = nullptr;
        // Points are scanned 4 px apart, 2 px inside the edges, and the scan stops at the first
        // point whose component acts. For example, a button 40 px wide is tried at x offsets 2, 6,
        // up to 34.
        for (auto y = area.getY() + 2; y < area.getBottom() - 2 && under == nullptr; y += 4)
            for (auto x = area.getX() + 2; x < area.getRight() - 2 && under == nullptr; x += 4)
                if (acts(editor->getComponentAt(x, y)))
                    under = editor->getComponentAt(at = {x, y});
        // The component at the centre is used only in the failure message.
        auto* atCentre = editor->getComponentAt(area.getCentre());
        // The overlay takes clicks again before the double click, so that the first press lands on
        // the button.
        popups().setInterceptsMouseClicks(true, true);
        ASSERT_NE(under, nullptr) << "nothing that acts under the button: "
                                  << (atCentre != nullptr ? typeid(*atCentre).name() : "nothing");

        // The first press answers and closes the box. The second press must reach neither the row
        // nor the grid.
        mouse->doubleClick(at.toFloat());
        settle();

        EXPECT_EQ(answers, c.answers);
        // Nothing is loaded, the library keeps its state, the pattern is unchanged and the box is
        // gone.
        EXPECT_EQ(library().getCurrentPresetName(), loaded);
        EXPECT_EQ(manager().showLibrary, c.overLibrary);
        EXPECT_TRUE(state() == before) << "the pattern changed";
        EXPECT_TRUE(popups().popups.empty());

        // Once the double-click time has passed, the overlay goes and a click reaches the list.
        EXPECT_TRUE(KRWait::until([this] { return !popups().isVisible(); }));
        // Once the overlay hides, the same point finds the same component the scan found, so later
        // clicks reach it again.
        EXPECT_EQ(editor->getComponentAt(at), under);
    }
}
