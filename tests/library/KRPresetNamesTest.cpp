/*
 * Tests how a preset name is kept, trimmed or refused when it is typed on the library page, typed
 * into a row's rename field, or taken from an imported file's name, and which typeface draws names
 * the embedded face lacks. One table of cases from nameCases drives the three name tests. Each
 * case first deletes the top-level .osnl files, so presetFiles shows only what that case produced.
 * The fixture's helpers show the library page, list the preset files, and wait until a row shows a
 * given name before returning it.
 */
#include "library/KRLibraryPanel.h"
#include "library/KRPresetItem.h"
#include "library/KRPresetsList.h"
#include "support/KREditorFixture.h"
#include "ui/panels/KRHeaderPanel.h"
#include "ui/panels/KRPresetController.h"
#include "ui/toolkit/KRFonts.h"

#include <gtest/gtest.h>

namespace
{
juce::String repeated(const juce::String& text, int times)
{
    // The text is repeated `times` times, so the byte length of the result is `times` times the
    // byte length of `text`.
    return juce::String::repeatedString(text, times);
}

/** A name as typed, and what becomes of it: the preset it names, nothing (refused as blank), or
    the message that it is too long. */
struct NameCase
{
    // Label passed to SCOPED_TRACE, so a failure names its case.
    const char* what;
    // Text entered into the field, replacing everything in it.
    juce::String typed;
    // The expected preset name; empty means the name is refused as blank, and for a too-long case
    // it is the text the message quotes.
    juce::String name;
    // When true, the too-long message is expected and no file is written, whatever `name` holds.
    bool tooLong = false;
};

std::vector<NameCase> nameCases()
{
    // The byte counts of these letters set the length cases at the end of the table.
    const auto e = juce::String::fromUTF8("\xc3\xa9");            // 2 bytes in UTF-8
    const auto a = juce::String::fromUTF8("\xe3\x81\x82");        // 3 bytes
    const auto note = juce::String::fromUTF8("\xf0\x9f\x8e\xb5"); // 4 bytes
    const auto persian =
        juce::String::fromUTF8("\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85");
    const auto family =
        juce::String::fromUTF8("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7");

    // Length is measured in UTF-8 bytes, not characters: 125 two-byte letters make 250 bytes, and
    // 62 four-byte signs plus "ab" make 248 + 2 = 250, so both pass. One more "a" makes 251, and
    // 83 three-byte letters plus "ab" make 249 + 2 = 251, only 85 characters, yet both are
    // refused.
    return {
        {"Persian keeps its non-joiner", persian, persian},
        {"an emoji family keeps its joiners", family, family},
        {"only U+3164", L"\u3164", {}},
        {"only U+2800", L"\u2800", {}},
        {"only U+115F", L"\u115f", {}},
        {"only U+1160", L"\u1160", {}},
        {"only U+FFA0", L"\uffa0", {}},
        {"fillers, joiners and a selector", L"\u3164\u2800 \u200d\ufe0f\u200c\uffa0", {}},
        {"fillers at the ends go", L"\u3164Pad\u2800", "Pad"},
        {"joiners at the ends go", L"\u200dPad\u200c", "Pad"},
        {"a filler inside stays", L"Pad\u3164Two", L"Pad\u3164Two"},
        // The longest name: with ".osnl" its file name takes the 255 bytes a file system allows.
        {"250 bytes of two-byte letters", repeated(e, 125), repeated(e, 125)},
        {"250 bytes of four-byte signs", repeated(note, 62) + "ab", repeated(note, 62) + "ab"},
        {"251 bytes of two-byte letters", repeated(e, 125) + "a", repeated(e, 125) + "a", true},
        {"251 bytes of three-byte letters", repeated(a, 83) + "ab", repeated(a, 83) + "ab", true},
    };
}

/** Pixels drawn more than half opaque: the text of a component that draws no background. */
int inkOf(juce::Component& c)
{
    // Counts only pixels whose alpha is above 0x80, so a label that draws nothing scores 0 and the
    // face test can require more than 40.
    const auto image = KRUiTest::render(c);
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt(x, y).getAlpha() > 0x80 ? 1 : 0;
    return n;
}

juce::String tooLongMessage(const juce::String& name)
{
    // Compared with EXPECT_EQ against the popup text, so the \r\n pairs around the name must match
    // exactly.
    return "Preset name is too long:\r\n\r\n" + name + "\r\n\r\nPlease choose a shorter name.";
}

class PresetNames : public EditorFixture
{
protected:
    void showLibrary()
    {
        // The page may appear only after messages are handled, so this waits for the list to show;
        // EXPECT rather than ASSERT lets the case go on and report its own failures.
        manager().setShowLibrary(true, false);
        EXPECT_TRUE(KRWait::until([this] { return page().presetsList->isShowing(); }));
    }

    KRLibraryPanel& page() { return *editor->libraryPanel; }

    /** Every preset file at the top of the presets folder, by name. */
    juce::StringArray presetFiles()
    {
        juce::StringArray names;
        // Not recursive, so presets in subfolders are not listed; the sort makes the comparison
        // with a one-name StringArray independent of directory order.
        for (const auto& f : presetsFolder().findChildFiles(juce::File::findFiles, false, "*.osnl"))
            names.add(f.getFileNameWithoutExtension());
        names.sort(false);
        return names;
    }

    KRPresetItem& rowOf(const juce::String& name)
    {
        auto& listBox = *page().presetsList->listBox;
        // indexOf gives -1 when no preset has the name, and then no component is found below.
        const auto row = library().presetNames.indexOf(name);
        // A ListBox creates components only for rows on screen, so the row is scrolled into view
        // before its component is asked for.
        listBox.scrollToEnsureRowIsOnscreen(row);
        const auto item = [&listBox, row]
        { return dynamic_cast<KRPresetItem*>(listBox.getComponentForRowNumber(row)); };
        KRWait::until(
            [&]
            {
                // A label being edited is accepted even while its text differs from the name,
                // because rename tests call this while the field is open.
                return item() != nullptr && item()->presetName == name &&
                       (item()->nameLabel->isBeingEdited() || item()->nameLabel->getText() == name);
            });
        // The wait's result is not checked, so this throw is what turns a missing row into a test
        // failure.
        if (item() == nullptr)
            throw std::logic_error("no row shows " + name.toStdString());
        return *item();
    }
};
} // namespace

TEST_F(PresetNames, SavingATypedNameKeepsWhatItsScriptNeedsAndRefusesBlankOrTooLongNames)
{
    // Each case starts with an empty top folder, a rescanned list and no popups, so earlier cases
    // cannot leave files or messages behind.
    for (const auto& c : nameCases())
    {
        SCOPED_TRACE(c.what);
        for (const auto& f : presetsFolder().findChildFiles(juce::File::findFiles, false, "*.osnl"))
            f.deleteFile();
        library().updatePresetList();
        clearPopups();

        showLibrary();
        page().nameEditor->selectAll();
        page().nameEditor->insertTextAtCaret(c.typed);
        click(*page().saveButton);

        // Too-long is tested first because those cases also have a non-empty name.
        if (c.tooLong)
        {
            EXPECT_EQ(popupTypes(), std::vector<KRPopupType>{KRPopupType::presetNameTooLong});
            EXPECT_EQ(popupText(KRPopupType::presetNameTooLong), tooLongMessage(c.name));
            EXPECT_TRUE(presetFiles().isEmpty());
            // The page stays open so a shorter name can be typed.
            EXPECT_TRUE(manager().showLibrary) << "the page stays for a shorter name";
        }
        else if (c.name.isEmpty())
        {
            EXPECT_TRUE(popupTypes().empty()) << "refused silently, as blanks are";
            EXPECT_TRUE(presetFiles().isEmpty());
        }
        else
        {
            EXPECT_TRUE(popupTypes().empty());
            EXPECT_EQ(presetFiles(), juce::StringArray(c.name));
            EXPECT_EQ(library().getCurrentPresetName(), c.name);
            // A load raises no popup only if the file's name matches the name it was saved under.
            library().loadPresetWithName(c.name);
            EXPECT_TRUE(popupTypes().empty()) << "it loads under its name";
        }
    }
}

TEST_F(PresetNames, RenamingFromARowTreatsNamesAsSavingDoes)
{
    for (const auto& c : nameCases())
    {
        SCOPED_TRACE(c.what);
        for (const auto& f : presetsFolder().findChildFiles(juce::File::findFiles, false, "*.osnl"))
            f.deleteFile();
        // "Alpha" is the row that gets renamed; it is recreated for each case because a successful
        // rename removes it.
        savePresetWithDryWet("Alpha", 0.2);
        clearPopups();
        showLibrary();

        auto& row = rowOf("Alpha");
        click(*row.editButton);
        auto* field = row.nameLabel->getCurrentTextEditor();
        ASSERT_NE(field, nullptr);
        field->selectAll();
        field->insertTextAtCaret(c.typed);
        // Return commits the label's edit, which starts the rename.
        pressKey(KRX11::returnKey);

        if (c.tooLong)
        {
            EXPECT_EQ(popupText(KRPopupType::presetNameTooLong), tooLongMessage(c.name));
            // A refused rename leaves only the original file.
            EXPECT_EQ(presetFiles(), juce::StringArray("Alpha"));
            EXPECT_EQ(rowOf("Alpha").nameLabel->getText(), "Alpha") << "the row shows its name again";
        }
        else if (c.name.isEmpty())
        {
            EXPECT_TRUE(popupTypes().empty());
            EXPECT_EQ(presetFiles(), juce::StringArray("Alpha"));
            EXPECT_EQ(rowOf("Alpha").nameLabel->getText(), "Alpha");
        }
        else
        {
            EXPECT_TRUE(popupTypes().empty());
            EXPECT_EQ(presetFiles(), juce::StringArray(c.name));
            // Renaming the current preset changes the name reported as current.
            EXPECT_EQ(library().getCurrentPresetName(), c.name) << "the loaded preset follows";
        }
    }
}

TEST_F(PresetNames, ImportTakesAFileNameOnlyAsItWouldBeTypedAndSaysWhyNot)
{
    const auto incoming =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Incoming");

    for (const auto& c : nameCases())
    {
        SCOPED_TRACE(c.what);
        incoming.deleteRecursively();
        for (const auto& f : presetsFolder().findChildFiles(juce::File::findFiles, false, "*.osnl"))
            f.deleteFile();
        clearPopups();

        // No file system here takes a name too long for a preset: such a file can only be
        // chosen from elsewhere, and is refused by its name before it is read.
        const auto chosen = incoming.getChildFile(c.typed + ".osnl");
        // Only names that fit are written. The too-long case relies on its file name alone being
        // refused.
        if (!c.tooLong)
            writeFile(chosen, "<KROstinelTag/>");

        library().startImport({chosen});
        finishJobs();

        // A file name that would be trimmed or blanked (name differs from typed) is refused rather
        // than renamed, so import takes exactly what typing would keep.
        if (c.tooLong)
            EXPECT_EQ(popupText(KRPopupType::importFailed), "Failed Importing presets.\"" +
                                                                chosen.getFileName() +
                                                                "\": a name too long for a preset");
        else if (c.name != c.typed)
            EXPECT_EQ(popupText(KRPopupType::importFailed), "Failed Importing presets.\"" +
                                                                chosen.getFileName() +
                                                                "\": not a name a preset can have");
        else
            EXPECT_TRUE(popupTypes().empty());

        // One file is expected only when the typed name survives unchanged and is not too long.
        EXPECT_EQ(presetFiles(),
                  c.name == c.typed && !c.tooLong ? juce::StringArray(c.name) : juce::StringArray());
    }
}

TEST_F(PresetNames, ANameInAScriptTheEditorsFaceLacksShowsInItsRowTheHeaderAndTheFields)
{
    const auto greek = juce::String::fromUTF8("\xce\x9d\xcf\x8d\xcf\x87\xcf\x84\xce\xb1");
    const auto japanese = juce::String::fromUTF8("\xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xae\xe5\xa4\x9c");
    // The Greek name is saved second and becomes current, which is what the header and name field
    // are checked against below.
    savePresetWithDryWet(japanese, 0.3);
    savePresetWithDryWet(greek, 0.2);
    showLibrary();

    // Drawn in the embedded face, both would show nothing at all.
    for (const auto& name : {greek, japanese})
        EXPECT_GT(inkOf(*rowOf(name).nameLabel), 40) << name;

    auto& header = *editor->headerPanel->presetController->presetNameButton;
    EXPECT_EQ(header.getButtonText(), greek);
    EXPECT_GT(inkOf(header), 40);

    // The fields take the face of what they hold, typed or filled in.
    auto& field = *page().nameEditor;
    EXPECT_EQ(field.getText(), greek);
    // The field holding Greek text must not use the plain bold 10-point face.
    EXPECT_NE(field.getFont().getTypefaceName(), KRFonts::fonts().bold(10.0f).getTypefaceName());

    auto& row = rowOf(japanese);
    click(*row.editButton);
    auto* rename = row.nameLabel->getCurrentTextEditor();
    ASSERT_NE(rename, nullptr);
    rename->selectAll();
    rename->insertTextAtCaret("Plain");
    const auto plainFace = KRFonts::fonts().bold(10.0f).getTypefaceName();
    // The wait's result is ignored, and the EXPECT that follows reports the failure.
    KRWait::until([&] { return rename->getFont().getTypefaceName() == plainFace; });
    EXPECT_EQ(rename->getFont().getTypefaceName(), KRFonts::fonts().bold(10.0f).getTypefaceName());
    rename->insertTextAtCaret(greek);
    KRWait::until(
        [&] { return rename->getFont() == KRFonts::forText(row.nameLabel->getFont(), rename->getText()); });
    EXPECT_TRUE(rename->getFont() == KRFonts::forText(row.nameLabel->getFont(), rename->getText()));
    EXPECT_NE(rename->getFont().getTypefaceName(), KRFonts::fonts().bold(10.0f).getTypefaceName());
}
