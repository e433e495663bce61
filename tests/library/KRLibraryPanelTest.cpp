/*
 * Tests the library page of an editor opened by EditorFixture through real clicks and key presses.
 * It covers saving from the name field with the Save button or Return, the overwrite question and
 * its answer, and how the field follows the loaded preset. It also covers the field's input
 * filter, the dice button, file dialogs closing with the editor, and buttons reacting only to the
 * left mouse button. LibraryPageTest adds helpers that show the page and wait for it, type through
 * the field's filter, count overwrite questions and read dryWet from a preset file. The tests wait
 * with KRWait::until or KRDelivery::everythingWaiting before checking results that arrive later.
 */
#include "KRBinaryDataWordList.h"
#include "library/KRLibraryPanel.h"
#include "library/KRPresetItem.h"
#include "library/KRPresetsList.h"
#include "support/KREditorFixture.h"
#include "ui/panels/KRHeaderPanel.h"
#include "ui/panels/KRPresetController.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace
{
class LibraryPageTest : public EditorFixture
{
protected:
    KRLibraryPanel& page() { return *editor->libraryPanel; }
    juce::TextEditor& nameField() { return *page().nameEditor; }

    // Shows the library and waits until the page is on screen. When grabFocus is set, it also
    // waits until the name field holds keyboard focus.
    void showLibrary(bool grabFocus)
    {
        manager().setShowLibrary(true, grabFocus);
        EXPECT_TRUE(KRWait::until(
            [this, grabFocus]
            { return page().isShowing() && (!grabFocus || nameField().hasKeyboardFocus(false)); }));
    }

    /** Types into the name field as the keyboard would: through its input filter. */
    void typeName(const juce::String& text)
    {
        // Selecting everything first makes the insert replace the field's text instead of adding
        // to it.
        nameField().selectAll();
        nameField().insertTextAtCaret(text);
    }

    // Counts only overwrite questions among the open popups. Several of the tests expect exactly
    // one.
    int questions()
    {
        const auto types = popupTypes();
        return (int)std::count(types.begin(), types.end(), KRPopupType::confirmOverwritePreset);
    }

    /** The dry/wet a preset file holds, or -1 when there is no such file. */
    double dryWetIn(const juce::String& name)
    {
        // Parsing is skipped for a missing file, so the null check covers both a missing file and
        // unparseable XML.
        const auto file = library().getPresetFile(name);
        const auto xml = file.existsAsFile() ? juce::XmlDocument::parse(file) : nullptr;
        if (xml == nullptr)
            return -1.0;
        // Takes dryWet from the first direct child that holds it and falls back to the root
        // element. For example, a "sequencer" child with dryWet="0.2" gives 0.2.
        for (auto* child : xml->getChildIterator())
            if (child->hasAttribute("dryWet"))
                return child->getDoubleAttribute("dryWet");
        return xml->getDoubleAttribute("dryWet", -1.0);
    }
};

// Splits the embedded phrase list, decoded as UTF-8, into lines and drops the empty ones. The dice
// test expects exactly 5000 phrases.
juce::StringArray wordList()
{
    juce::StringArray lines;
    lines.addLines(juce::String::fromUTF8(KRBinaryDataWordList::_5000_random_phrases_txt,
                                          KRBinaryDataWordList::_5000_random_phrases_txtSize));
    lines.removeEmptyStrings();
    return lines;
}
} // namespace

// Names tested: empty, blanks only, "INIT", "INIT" padded with blanks (a protected name after
// trimming) and a factory name. Each is refused silently: the library stays shown, no popup
// appears and nothing is written.
TEST_F(LibraryPageTest, SaveRefusesEmptyAndProtectedNamesSilently)
{
    const auto before = filesBelowHome();

    for (const auto& name : {juce::String(), juce::String("   "), juce::String("INIT"),
                             juce::String(" INIT "), library().factoryPresetNames[1]})
    {
        SCOPED_TRACE(name);
        showLibrary(true);
        typeName(name);
        click(*page().saveButton);

        EXPECT_TRUE(manager().showLibrary);
        EXPECT_TRUE(popups().popups.empty());
        EXPECT_EQ(library().getCurrentPresetName(), "INIT");
    }

    EXPECT_EQ(filesBelowHome(), before);
}

// "Beta" is saved first so that the second save below meets a listed name.
TEST_F(LibraryPageTest, SaveTrimsBlanksFromTheTypedName)
{
    savePresetWithDryWet("Beta", 0.2);

    showLibrary(true);
    typeName("  Tide  ");
    click(*page().saveButton);
    EXPECT_TRUE(library().getPresetFile("Tide").existsAsFile());
    EXPECT_EQ(library().getCurrentPresetName(), "Tide");

    // Trimmed, a listed name is asked about as typed without the blanks.
    showLibrary(true);
    typeName(" Beta ");
    click(*page().saveButton);
    EXPECT_EQ(
        popupText(KRPopupType::confirmOverwritePreset),
        "Preset with the following name already exists:\r\n\r\nBeta\r\n\r\n Do you want to overwrite it?");
    // The pattern matches any file name containing a blank, so this shows that no file was written
    // under an untrimmed name.
    EXPECT_EQ(presetsFolder().findChildFiles(juce::File::findFiles, false, "* *").size(), 0);
}

TEST_F(LibraryPageTest, SaveUnderANewNameWritesItLoadsItAndClosesTheLibrary)
{
    showLibrary(true);
    typeName("Night Drive (2)");
    click(*page().saveButton);

    EXPECT_TRUE(library().getPresetFile("Night Drive (2)").existsAsFile());
    EXPECT_EQ(library().getCurrentPresetName(), "Night Drive (2)");
    EXPECT_FALSE(manager().showLibrary);
    // The header's preset button shows the newly loaded name too.
    EXPECT_EQ(editor->headerPanel->presetController->presetNameButton->getButtonText(), "Night Drive (2)");
}

// A yes answer writes the name shown in the question. That still holds after the field changes or
// the editor is rebuilt while the question is open.
TEST_F(LibraryPageTest, SavingOverAListedPresetAsksAndYesWritesTheNameAskedAbout)
{
    struct Case
    {
        const char* name;
        int answer;
        bool rebuildEditor;
        double betaAfter;
    };
    const Case cases[] = {
        {"no", 0, false, 0.2},
        {"yes", 1, false, 0.9},
        {"yes after the editor was rebuilt", 1, true, 0.9},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        savePresetWithDryWet("Beta", 0.2);
        // 0.9 differs from Beta's saved 0.2, so a written "Beta" shows 0.9 and an unwritten one
        // stays at 0.2.
        instance->sequencer.setDryWet(0.9, false);

        showLibrary(true);
        typeName("Beta");
        click(*page().saveButton);
        ASSERT_EQ(questions(), 1);

        // What the field shows by the time of the answer does not count.
        typeName("Other");
        if (c.rebuildEditor)
        {
            // A rebuilt editor has a new page, so the answer must still reach the save asked
            // about.
            closeEditor();
            openEditor();
        }

        popups().removeWithType(KRPopupType::confirmOverwritePreset, c.answer);
        ASSERT_TRUE(KRDelivery::everythingWaiting());

        // EXPECT_EQ on the double: the value read back must equal the written 0.2 or 0.9 exactly.
        EXPECT_EQ(dryWetIn("Beta"), c.betaAfter);
        EXPECT_FALSE(library().getPresetFile("Other").existsAsFile());
        EXPECT_TRUE(popups().popups.empty());
    }
}

TEST_F(LibraryPageTest, ReturnInTheNameFieldSavesOnceAsSaveDoes)
{
    savePresetWithDryWet("Beta", 0.2);

    struct Case
    {
        const char* name;
        int loadedEvents, questionsAsked;
    };
    // A new name saves and loads once, with no question. A listed name asks once and loads nothing
    // yet.
    const Case cases[] = {{"Fresh", 1, 0}, {"Beta", 0, 1}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        clearPopups();
        showLibrary(true);
        typeName(c.name);
        ASSERT_TRUE(nameField().hasKeyboardFocus(false));

        LibraryEvents events(library());
        pressKey(KRX11::returnKey);

        EXPECT_EQ((int)std::count(events.log.begin(), events.log.end(), "loaded:" + std::string(c.name)),
                  c.loadedEvents);
        EXPECT_EQ(questions(), c.questionsAsked);
    }
}

TEST_F(LibraryPageTest, ReturnAnywhereElseOnThePageSavesNothing)
{
    savePresetWithDryWet("Ee5", 0.2);
    showLibrary(true);
    ASSERT_EQ(nameField().getText(), "Ee5");

    // Scrolls the row into view and waits until its component shows the name, or the label is
    // being edited. It throws if no row ever appears, so a missing row fails the test instead of
    // leaving a dangling reference.
    const auto rowOf = [this](const juce::String& name) -> KRPresetItem&
    {
        auto& list = *page().presetsList->listBox;
        const auto row = library().presetNames.indexOf(name);
        list.scrollToEnsureRowIsOnscreen(row);
        const auto item = [&list, row]
        { return dynamic_cast<KRPresetItem*>(list.getComponentForRowNumber(row)); };
        KRWait::until(
            [&]
            {
                return item() != nullptr && item()->presetName == name &&
                       (item()->nameLabel->isBeingEdited() || item()->nameLabel->getText() == name);
            });
        if (item() == nullptr)
            throw std::logic_error("no row shows " + name.toStdString());
        return *item();
    };

    // Three click targets, each taking focus away from the name field: a row's label, its star,
    // and the page itself.
    const std::pair<const char*, std::function<juce::Component&()>> clicked[] = {
        {"a row", [&]() -> juce::Component& { return *rowOf("Ee5").nameLabel; }},
        {"its star", [&]() -> juce::Component& { return *rowOf("Ee5").favoriteButton; }},
        {"the page", [this]() -> juce::Component& { return page(); }},
    };

    for (const auto& [what, pick] : clicked)
    {
        SCOPED_TRACE(what);
        // The list is copied so the check after the key presses can see whether anything was saved
        // or added.
        const auto before = library().presetNames;
        nameField().grabKeyboardFocus();
        click(pick());
        ASSERT_FALSE(nameField().hasKeyboardFocus(false)) << "the click ends typing in the field";

        // The second Return would have answered the overwrite question.
        pressKey(KRX11::returnKey);
        pressKey(KRX11::returnKey);

        EXPECT_TRUE(popups().popups.empty());
        EXPECT_TRUE(manager().showLibrary);
        EXPECT_EQ(library().presetNames, before);
        EXPECT_EQ(library().getCurrentPresetName(), "Ee5");
    }

    // Renamed from its row, the loaded preset is not saved again under its old name.
    auto& row = rowOf("Ee5");
    click(*row.editButton);
    auto* rename = row.nameLabel->getCurrentTextEditor();
    ASSERT_NE(rename, nullptr);
    rename->selectAll();
    rename->insertTextAtCaret("Cc2");
    pressKey(KRX11::returnKey);
    ASSERT_EQ(library().getCurrentPresetName(), "Cc2");
    ASSERT_FALSE(nameField().hasKeyboardFocus(false));

    pressKey(KRX11::returnKey);
    pressKey(KRX11::returnKey);

    EXPECT_TRUE(manager().showLibrary);
    EXPECT_TRUE(popups().popups.empty());
    EXPECT_FALSE(library().getPresetFile("Ee5").existsAsFile());
    // Exactly one file remains, "Cc2". This shows the rename moved the file and wrote no second
    // copy.
    EXPECT_EQ(presetsFolder().findChildFiles(juce::File::findFiles, false).size(), 1);
}

TEST_F(LibraryPageTest, TheNameFieldFollowsTheLoadedPresetUntilTheUserTypesAnotherName)
{
    savePresetWithDryWet("Bb1", 0.2);
    showLibrary(true);
    ASSERT_EQ(nameField().getText(), "Bb1");

    // Renamed from its row, the loaded preset's new name shows in the field.
    ASSERT_TRUE(library().renamePreset(library().presetNames.indexOf("Bb1"), "Cc2"));
    // The field updates after the rename is delivered, so the test waits before checking.
    KRWait::until([this] { return nameField().getText() == "Cc2"; });
    EXPECT_EQ(nameField().getText(), "Cc2");

    // Loaded, deleted: the field shows the loaded name, or nothing.
    savePresetWithDryWet("Other", 0.4);
    showLibrary(true);
    library().loadPresetWithName("Cc2");
    // Showing the page without focus still refills the field with the loaded name.
    showLibrary(false);
    EXPECT_EQ(nameField().getText(), "Cc2");
    library().removePreset("Cc2");
    // Deleting the loaded preset empties the field, after the update is delivered.
    KRWait::until([this] { return nameField().getText().isEmpty(); });
    EXPECT_EQ(nameField().getText(), "");

    // A name the user typed, or the dice gave, stays until the page is shown again.
    library().loadPresetWithName("Other");
    showLibrary(true);
    for (const bool dice : {false, true})
    {
        SCOPED_TRACE(dice ? "dice" : "typed");
        if (dice)
            click(*page().diceButton);
        else
            typeKeys("mine");
        const auto typed = nameField().getText();
        // The typed or rolled name must differ from the loaded name. Otherwise the next check
        // could not tell whether the field was overwritten.
        ASSERT_NE(typed, library().getCurrentPresetName());

        const auto loaded = library().getCurrentPresetName();
        const auto renamed = loaded + "x";
        // Renaming the loaded preset now must leave the user's text in the field.
        ASSERT_TRUE(library().renamePreset(library().presetNames.indexOf(loaded), renamed));
        ASSERT_TRUE(KRDelivery::everythingWaiting());
        EXPECT_EQ(nameField().getText(), typed);
    }

    // Hiding and then showing the page resets the field to the loaded name.
    manager().setShowLibrary(false, false);
    showLibrary(true);
    EXPECT_EQ(nameField().getText(), library().getCurrentPresetName());
}

TEST_F(LibraryPageTest, TheNameFieldTakesLettersDigitsBlanksAndAFewMarksOnly)
{
    showLibrary(true);

    struct Case
    {
        const char* typed;
        const char* kept;
    };
    // The filter keeps letters and digits of any script, blanks, '-', '_' and parentheses. It
    // drops path marks, wildcards, quotes, tabs and non-ASCII controls or invisible blanks.
    const Case cases[] = {
        {"a/b:c", "abc"},
        {"Slow Tide - 2_b (x)", "Slow Tide - 2_b (x)"},
        {"..\\x*?\"<>|\t", "x"},
        // Letters and digits of every script, whatever the C library's locale says of them.
        {"Caf\u00e9 \u00d1and\u00fa \u6771\u4eac \u0663", "Caf\u00e9 \u00d1and\u00fa \u6771\u4eac \u0663"},
        // Controls, blanks and invisible marks beyond ASCII are not.
        {"a\u0085\u00a0b\u200b\u202ec\u3000", "abc"},
    };

    for (const auto& c : cases)
    {
        typeName(juce::String::fromUTF8(c.typed));
        EXPECT_EQ(nameField().getText(), juce::String::fromUTF8(c.kept)) << c.typed;
    }

    // Typed on the keyboard too.
    typeName({});
    // Real key presses go through the same filter as inserted text, so "/" is dropped.
    typeKeys("a/b");
    EXPECT_EQ(nameField().getText(), "ab");
}

TEST_F(LibraryPageTest, TheDicePutsOnePhraseOfTheWordListAndLeavesTheFocusInTheField)
{
    const auto words = wordList();
    // The field's text must be one of these phrases exactly, so the list size is checked first.
    ASSERT_EQ(words.size(), 5000);

    showLibrary(true);
    typeName("old name");
    juce::StringArray seen;

    for (int i = 0; i < 10; ++i)
    {
        click(*page().diceButton);
        const auto text = nameField().getText();
        EXPECT_TRUE(words.contains(text)) << text;
        EXPECT_TRUE(nameField().hasKeyboardFocus(false));
        seen.addIfNotAlreadyThere(text);
    }

    // Ten rolls over 5000 phrases must give at least two different names, which shows the dice is
    // not fixed.
    EXPECT_GT(seen.size(), 1);
}

TEST_F(LibraryPageTest, ShowingTheLibraryOrAnEditorWithItPutsTheLoadedNameInTheField)
{
    savePresetWithDryWet("Alpha", 0.5);

    for (const auto grabFocus : {false, true})
    {
        SCOPED_TRACE(grabFocus);
        manager().setShowLibrary(false, false);
        editor->grabKeyboardFocus();
        // A stale text set without notification, which showing the page must replace.
        nameField().setText("stale", false);

        showLibrary(grabFocus);
        EXPECT_EQ(nameField().getText(), "Alpha");
        // The field takes focus only when showLibrary was asked to grab it.
        EXPECT_EQ(nameField().hasKeyboardFocus(false), grabFocus);
    }

    // Typing then gives a new name.
    typeKeys("new");
    EXPECT_EQ(nameField().getText(), "new");

    // Deleted, the loaded preset leaves the field empty the next time.
    library().removePreset("Alpha");
    manager().setShowLibrary(false, false);
    showLibrary(true);
    EXPECT_EQ(nameField().getText(), "");

    // Opened with the library shown, a new editor fills the field too.
    savePresetWithDryWet("Beta", 0.5);
    showLibrary(false);
    closeEditor();
    openEditor();
    EXPECT_TRUE(manager().showLibrary);
    EXPECT_EQ(nameField().getText(), "Beta");

    // A hidden page is not touched.
    manager().setShowLibrary(false, false);
    nameField().setText("kept", false);
    // The page is hidden, so preparing it to show leaves the typed text alone.
    page().prepareToShow(true);
    EXPECT_EQ(nameField().getText(), "kept");
}

TEST_F(LibraryPageTest, AFileDialogStillOpenWhenTheEditorClosesClosesWithIt)
{
    // JUCE's own dialog, a window of this process, stands in for the platform's.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a platform file dialog would open in a process of its own";

    // Counts JUCE file dialog windows among the desktop's top-level components.
    const auto dialogs = []
    {
        int n = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            n += dynamic_cast<juce::FileChooserDialogBox*>(juce::Desktop::getInstance().getComponent(i)) !=
                 nullptr;
        return n;
    };

    // Runs once for Import and once for Export. The editor is reopened at the end of each pass,
    // since the loop needs a page.
    for (const auto import : {true, false})
    {
        auto* button = import ? page().importButton.get() : page().exportButton.get();
        SCOPED_TRACE(button->getButtonText());
        showLibrary(false);
        click(*button);
        ASSERT_EQ(dialogs(), 1);

        closeEditor();
        // Closing the editor must close the open dialog too. The test waits because this can
        // happen later.
        KRWait::until([&dialogs] { return dialogs() == 0; });
        ASSERT_TRUE(KRDelivery::everythingWaiting());
        EXPECT_EQ(dialogs(), 0);
        // No thread-pool job may be left, so the closed dialog started neither an import nor an
        // export.
        EXPECT_EQ(instance->manager.threadPool->getNumJobs(), 0) << "nothing imported or exported";
        EXPECT_TRUE(popupTypes().empty());

        openEditor();
    }
}

TEST_F(LibraryPageTest, ItsButtonsActOnTheLeftButtonOnly)
{
    const auto dialogs = []
    {
        int n = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            n += dynamic_cast<juce::FileChooserDialogBox*>(juce::Desktop::getInstance().getComponent(i)) !=
                 nullptr;
        return n;
    };
    // Clicks with the right and the middle button must not save, open a dialog or change any file.
    const juce::ModifierKeys middleButton{juce::ModifierKeys::middleButtonModifier};

    showLibrary(false);
    typeName("Night Drive");
    const auto before = filesBelowHome();

    for (auto* button : {page().saveButton.get(), page().importButton.get(), page().exportButton.get()})
        for (const auto& mouseButton : {KRUiTest::rightButton, middleButton})
        {
            SCOPED_TRACE(button->getButtonText() +
                         (mouseButton.isRightButtonDown() ? ", right" : ", middle"));
            click(*button, mouseButton);
            // Closes any popup menu the click may have opened, so it cannot affect the next click.
            juce::PopupMenu::dismissAllActiveMenus();
            ASSERT_TRUE(KRDelivery::everythingWaiting());

            EXPECT_TRUE(manager().showLibrary);
            EXPECT_EQ(dialogs(), 0);
            EXPECT_EQ(library().getCurrentPresetName(), "INIT");
            EXPECT_EQ(filesBelowHome(), before);
        }
}
