#include "library/KRLibraryPanel.h"

#include "core/KRColours.h"
#include "core/KRManager.h"
#include "core/KRParametersIDs.h"
#include "core/KRToolTips.h"
#include "library/KRFileNameFilter.h"
#include "library/KRLibraryManager.h"
#include "library/KRPresetsList.h"
#include "library/KRWordGenerator.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRImages.h"
#include "ui/toolkit/KRTextButton.h"

namespace
{
std::unique_ptr<juce::TextButton> makeTextButton(const juce::String& id, const juce::String& text,
                                                 juce::LookAndFeel& look, juce::Button::Listener& listener)
{
    // The shared text button: the left button alone clicks it, the right one is left to the
    // MIDI-learn menu.
    auto button = std::make_unique<KRTextButton>();
    button->setComponentID(id);
    button->setTooltip(KRToolTips::forID(id));
    button->addListener(&listener);
    button->setLookAndFeel(&look);
    button->setButtonText(text);
    return button;
}
} // namespace

KRLibraryPanel::KRLibraryPanel(KRManager& managerToUse)
    : manager(managerToUse), library(managerToUse.libraryManager.get())
{
    nameEditor = std::make_unique<juce::TextEditor>();
    nameEditor->setJustification(juce::Justification::centredLeft);
    nameEditor->setColour(juce::TextEditor::backgroundColourId, KRColours::darkSequencerBackground);
    nameEditor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameEditor->setInputFilter(KRFileNameFilter::forPresetNames().release(), true);
    // Return saves from here only: as a shortcut of SAVE it would reach the page from wherever
    // the focus is, and the editor keeps the focus after a click on a row or its star.
    nameEditor->onReturnKey = [this] { saveButton->triggerClick(); };
    nameEditor->onTextChange = [this] { KRFonts::applyForText(*nameEditor, nameFont()); };
    nameEditor->setTextToShowWhenEmpty("Preset Name...", KRColours::whiteInactiveText);
    addAndMakeVisible(*nameEditor);

    diceButton = std::make_unique<KRDrawableButton>();
    // The name field keeps the keyboard focus while the dice is clicked.
    diceButton->setWantsKeyboardFocus(false);
    diceButton->setMouseClickGrabsKeyboardFocus(false);
    auto& images = KRImages::images();
    diceButton->setImages(images.get("dice_off"), nullptr, images.get("dice_on"));
    diceButton->setComponentID(KRParametersIDs::generateRandomWord);
    diceButton->setTooltip(KRToolTips::forID(KRParametersIDs::generateRandomWord));
    diceButton->imagePaddingPercent = 33;
    diceButton->addListener(this);
    addAndMakeVisible(*diceButton);

    presetsList = std::make_unique<KRPresetsList>(manager);
    addAndMakeVisible(*presetsList);

    saveButtonLAF.fontSizePercent = 25.0f;
    saveButtonLAF.backgroundActive = KRColours::mainLightGray;
    saveButtonLAF.backgroundInactive = KRColours::clearGreen;
    saveButtonLAF.outlineActive = KRColours::clearGreen;
    saveButtonLAF.outlineInactive = juce::Colours::transparentBlack;
    saveButtonLAF.textActive = KRColours::clearGreen;
    saveButtonLAF.textInactive = KRColours::whiteActiveText;
    saveButtonLAF.drawBackground = true;
    saveButtonLAF.drawOutline = true;

    saveButton = makeTextButton(KRParametersIDs::savePreset, "SAVE", saveButtonLAF, *this);
    addAndMakeVisible(*saveButton);

    importExportLAF.fontSizePercent = 22.0f;
    importExportLAF.backgroundActive = KRColours::mainLightGray;
    importExportLAF.backgroundInactive = KRColours::mainLightGray;
    importExportLAF.outlineActive = KRColours::textButtonBackgroundActive;
    importExportLAF.outlineInactive = KRColours::textButtonBackgroundInactive;
    importExportLAF.textActive = KRColours::whiteInactiveText;
    importExportLAF.textInactive = KRColours::whiteActiveText;
    importExportLAF.drawBackground = true;
    importExportLAF.drawOutline = false;

    importButton = makeTextButton(KRParametersIDs::importPresets, "Import Presets", importExportLAF, *this);
    addAndMakeVisible(*importButton);

    exportButton = makeTextButton(KRParametersIDs::exportPresets, "Backup & Export", importExportLAF, *this);
    addAndMakeVisible(*exportButton);

    library->listeners.add(this);

    // The page hears the presses on everything on it: the list does not take the keyboard focus
    // from the name field when clicked, since JUCE leaves the focus where it is for a click inside
    // the component that holds it.
    addMouseListener(this, true);
}

KRLibraryPanel::~KRLibraryPanel()
{
    library->listeners.remove(this);

    // An import or export dialog goes with the editor that opened it: left open, it would stay
    // behind the next editor.
    library->closeFileDialog();
}

void KRLibraryPanel::prepareToShow(bool grabFocus)
{
    // A hidden page is left alone. A page not on screen yet is filled all the same: an editor
    // opened with the library shown builds it before the editor itself shows.
    if (!isVisible())
        return;

    showName(library->getCurrentPresetName());

    // Selected, so that typing gives a new name and Return saves over the loaded one.
    if (grabFocus && isShowing())
    {
        nameEditor->grabKeyboardFocus();
        nameEditor->selectAll();
    }
}

void KRLibraryPanel::mouseDown(const juce::MouseEvent& e)
{
    auto* clicked = e.eventComponent;

    if (!nameEditor->hasKeyboardFocus(true) || clicked == nullptr || nameEditor->isParentOf(clicked) ||
        clicked == nameEditor.get() || clicked == diceButton.get() || clicked == saveButton.get())
        return;

    // As a click anywhere else in the editor does, the click leaves the focus with the editor.
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        editor->grabKeyboardFocus();
    else
        nameEditor->giveAwayKeyboardFocus();
}

void KRLibraryPanel::loadedPresetChanged(juce::String name)
{
    if (nameEditor->getText() == shownName)
        showName(name);
}

void KRLibraryPanel::showName(const juce::String& name)
{
    nameEditor->setText(name, false);
    KRFonts::applyForText(*nameEditor, nameFont());
    shownName = name;
}

//==============================================================================
void KRLibraryPanel::buttonClicked(juce::Button* button)
{
    if (button == saveButton.get())
    {
        saveTypedName();
    }
    else if (button == diceButton.get())
    {
        nameEditor->clear();
        nameEditor->setText(KRWordGenerator::generateWord(), false);
        KRFonts::applyForText(*nameEditor, nameFont());
    }
    else if (button == importButton.get())
    {
        library->openImportPresetsDialog();
    }
    else if (button == exportButton.get())
    {
        library->openExportPresetsDialog();
    }
}

void KRLibraryPanel::saveTypedName()
{
    // Blanks at the ends would give a name that shows as another one, or as nothing.
    const auto name = KRFileNameFilter::typedPresetName(nameEditor->getText());

    if (name.isEmpty() || library->factoryPresetNames.contains(name))
        return;

    if (!library->presetNames.contains(name))
    {
        library->savePreset(name, false);
        return;
    }

    // The question may outlive this page (the editor can close meanwhile): the answer saves the
    // name asked about, through the library, and touches nothing else.
    manager.popupController.addPopupMessage(
        KRPopupType::confirmOverwritePreset, name,
        [weakLibrary = juce::WeakReference<KRLibraryManager>(library), name](int result)
        {
            if (auto* l = weakLibrary.get(); l != nullptr && result == 1)
                l->savePreset(name, false);
        },
        nullptr);
}

juce::Font KRLibraryPanel::nameFont() const
{
    return KRFonts::fonts().bold(0.395f * (float)nameEditor->getHeight(), 0.1f);
}

//==============================================================================
void KRLibraryPanel::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto width = 0.424954f * w;

    g.setColour(KRColours::darkSequencerBackground);
    g.fillRoundedRectangle((w - width) / 2.0f, 0.16514f * h, width, 0.697853f * h, 0.008f * h);
}

void KRLibraryPanel::resized()
{
    const auto W = getWidth();
    const auto H = getHeight();
    const auto ofW = [W](float f) { return juce::roundToInt(f * (float)W); };
    const auto ofH = [H](float f) { return juce::roundToInt(f * (float)H); };

    // Every height handed out comes off what is left, so a tiny page never overflows.
    auto rem = juce::jmax(0, H);
    const auto take = [&rem](int wanted)
    {
        const auto given = juce::jmin(rem, wanted);
        rem -= given;
        return given;
    };

    const auto mx = ofW(0.28757f);
    const auto cw = juce::jmax(0, W - 2 * mx);

    const auto y = take(ofH(0.0576636f));
    const auto eh = take(ofH(0.038972f));
    nameEditor->setBounds(mx, y, cw, eh);

    const auto indent = ofW(0.017f);
    if (nameEditor->getLeftIndent() != indent || nameEditor->getTopIndent() != 0)
        nameEditor->setIndents(indent, 0);

    KRFonts::applyForText(*nameEditor, nameFont());

    const auto side = juce::jmax(0, eh);
    diceButton->setBounds(nameEditor->getRight() - side + ofW(-0.003f), y, side, eh);

    const auto g1 = take(ofH(0.00813084f));
    const auto sh = take(ofH(0.0529906f));
    const auto p = ofW(0.005f);
    saveButton->setBounds(mx - p, nameEditor->getBottom() + g1, juce::jmax(0, cw + 2 * p), juce::jmax(0, sh));

    const auto g2 = take(ofH(0.01f));
    const auto lh = take(ofH(0.684763f));
    const auto q = ofW(0.0146729f);
    const auto inset = ofH(0.019f);
    presetsList->setBounds(mx + q, saveButton->getBottom() + g2 + ofH(0.004f) + inset,
                           juce::jmax(0, cw - 2 * q), juce::jmax(0, lh - 2 * inset));
    presetsList->listBox->setRowHeight(juce::jmax(1, ofH(0.032f)));
    presetsList->listBox->updateContent();

    const auto g3 = take(ofH(0.0230841f));
    const auto bh = juce::jmax(0, take(ofH(0.0529906f)));
    const auto tw = juce::jmax(0, cw + 2 * p);
    const auto a = juce::jmin(tw, (int)(0.5f * (float)tw));
    const auto buttonsY = saveButton->getBottom() + g2 + lh + g3;
    importButton->setBounds(mx - p, buttonsY, a, bh);
    exportButton->setBounds(mx - p + a, buttonsY, tw - a, bh);
}
