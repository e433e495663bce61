#include "library/KRLibraryPanel.h"
#include "library/KRPresetItem.h"
#include "library/KRPresetsList.h"
#include "support/KREditorFixture.h"

#include <gtest/gtest.h>

namespace
{
class PresetsListTest : public EditorFixture
{
protected:
    PresetsListTest()
    {
        savePresetWithDryWet("Alpha", 0.2);
        savePresetWithDryWet("Beta", 0.3);
        showLibrary();
    }

    void showLibrary()
    {
        manager().setShowLibrary(true, false);
        EXPECT_TRUE(KRWait::until([this] { return list().isShowing(); }));
    }

    KRPresetsList& list() { return *editor->libraryPanel->presetsList; }
    juce::ListBox& listBox() { return *list().listBox; }

    /** The row that shows a preset, scrolled into view. */
    KRPresetItem& rowOf(const juce::String& name)
    {
        const auto row = library().presetNames.indexOf(name);
        EXPECT_GE(row, 0) << name;
        listBox().scrollToEnsureRowIsOnscreen(row);
        const auto item = [this, row]
        { return dynamic_cast<KRPresetItem*>(listBox().getComponentForRowNumber(row)); };
        KRWait::until(
            [&]
            {
                return item() != nullptr && item()->presetName == name &&
                       (item()->nameLabel->isBeingEdited() || item()->nameLabel->getText() == name);
            });
        if (item() == nullptr)
            throw std::logic_error("no row shows " + name.toStdString());
        return *item();
    }

    /** Opens a row's rename field with its button and types into it. */
    juce::TextEditor& startRenaming(KRPresetItem& row, const juce::String& typed)
    {
        click(*row.editButton);
        auto* field = row.nameLabel->getCurrentTextEditor();
        if (field == nullptr)
            throw std::logic_error("the rename field did not open");
        field->selectAll();
        field->insertTextAtCaret(typed);
        return *field;
    }

    bool exists(const juce::String& name) { return library().getPresetFile(name).existsAsFile(); }
};
} // namespace

TEST_F(PresetsListTest, RowsPastTheListHaveNoComponent)
{
    const auto n = list().getNumRows();
    ASSERT_EQ(n, library().presetNames.size());

    EXPECT_EQ(list().refreshComponentForRow(n, false, new KRPresetItem()), nullptr);
    EXPECT_EQ(list().refreshComponentForRow(n + 7, true, nullptr), nullptr);
    EXPECT_NE(listBox().getComponentForRowNumber(0), nullptr);
}

TEST_F(PresetsListTest, FactoryRowsShowNameAndStarUserRowsAlsoRenameAndDelete)
{
    for (const auto& name : {juce::String("INIT"), library().factoryPresetNames[1], juce::String("Beta")})
    {
        SCOPED_TRACE(name);
        auto& row = rowOf(name);
        const auto user = name == "Beta";

        EXPECT_EQ(row.nameLabel->getText(), name);
        EXPECT_TRUE(row.favoriteButton->isVisible());
        EXPECT_EQ(row.editButton->isVisible(), user);
        EXPECT_EQ(row.deleteButton->isVisible(), user);
        EXPECT_EQ(row.nameLabel->getRight(), row.favoriteButton->getX());
    }
}

TEST_F(PresetsListTest, TheRenameButtonOpensAFilteredFieldAndReturnRenames)
{
    auto& row = rowOf("Alpha");
    auto& field = startRenaming(row, "Ga/mm:a");
    EXPECT_TRUE(row.editButton->getToggleState());
    EXPECT_EQ(field.getText(), "Gamma");

    pressKey(KRX11::returnKey);

    EXPECT_TRUE(exists("Gamma"));
    EXPECT_FALSE(exists("Alpha"));
    EXPECT_EQ(library().getCurrentPresetName(), "Beta");
    EXPECT_FALSE(rowOf("Gamma").editButton->getToggleState());

    // A second click on the button closes the field and renames as well.
    auto& again = rowOf("Gamma");
    startRenaming(again, "Delta");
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
    auto& row = rowOf("Beta");
    startRenaming(row, "Gamma");

    // A preset arriving meanwhile moves Beta one row down.
    library().getPresetFile("Alpha").copyFileTo(library().presetsFolder.getChildFile("Aardvark.osnl"));
    library().updatePresetList();
    ASSERT_TRUE(KRDelivery::everythingWaiting());
    ASSERT_TRUE(row.nameLabel->isBeingEdited());

    pressKey(KRX11::returnKey);

    EXPECT_TRUE(exists("Gamma"));
    EXPECT_FALSE(exists("Beta"));
    EXPECT_TRUE(exists("Alpha"));
    EXPECT_TRUE(exists("Aardvark"));
    EXPECT_EQ(library().presetNames.indexOf("Beta"), -1);
}

TEST_F(PresetsListTest, ARenameOfAPresetGoneMeanwhileIsRefused)
{
    auto& row = rowOf("Beta");
    startRenaming(row, "Gamma");

    library().getPresetFile("Beta").deleteFile();
    library().updatePresetList();
    ASSERT_TRUE(KRDelivery::everythingWaiting());

    pressKey(KRX11::returnKey);
    ASSERT_TRUE(KRDelivery::everythingWaiting());

    EXPECT_FALSE(exists("Gamma"));
    EXPECT_TRUE(exists("Alpha"));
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

    EXPECT_TRUE(manager().showLibrary);
    // The loaded preset is gone.
    EXPECT_EQ(library().getCurrentPresetName(), "");
}

TEST_F(PresetsListTest, ADeleteStillAskedWhenTheInstanceGoesIsDropped)
{
    mouse->click(centreOf(*rowOf("Alpha").deleteButton), KRUiTest::leftButton);
    const auto file = library().getPresetFile("Alpha");

    closeEditor();
    instance.reset();
    ASSERT_TRUE(KRDelivery::everythingWaiting());

    EXPECT_TRUE(file.existsAsFile());
}

TEST_F(PresetsListTest, TheSelectionStaysOnItsPresetWhenTheListChanges)
{
    savePresetWithDryWet("Gamma", 0.4);
    showLibrary();
    const auto selected = [this]
    {
        const auto row = listBox().getSelectedRow();
        return row < 0 ? juce::String("none") : library().presetNames[row];
    };
    const auto highlightedRows = [this]
    {
        juce::StringArray names;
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
    for (const auto& name : {juce::String("Alpha"), juce::String("INIT")})
    {
        SCOPED_TRACE(name);
        click(*rowOf(name).favoriteButton);
        EXPECT_TRUE(library().isPresetFavorite(name));
        EXPECT_TRUE(rowOf(name).favoriteButton->getToggleState());

        click(*rowOf(name).favoriteButton);
        EXPECT_FALSE(library().isPresetFavorite(name));
        EXPECT_FALSE(rowOf(name).favoriteButton->getToggleState());
    }
}

TEST_F(PresetsListTest, AClickSelectsADoubleClickLoadsAndClosesTheLibrary)
{
    auto& alpha = rowOf("Alpha");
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
    EXPECT_EQ(instance->sequencer.dryWet, 0.2);
    EXPECT_FALSE(manager().showLibrary);
}
