/*
 * One row of the MIDI mappings list: the function's name, a CC/NOTE toggle, and the number box of
 * the active kind. showController fills the controls from one controller entry and rebinds their
 * callbacks, which write straight to the mappings manager.
 */
#include "ui/panels/KRMidiMappingsListRow.h"

#include "core/KRColours.h"
#include "engine/KRMidiMappingsManager.h"
#include "ui/panels/KRLeftButtonOnly.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRKeyboardFocus.h"

namespace
{
/** A box with "-" (none, ID 255) first and then the 128 numbers, "CC0" or the note name, with IDs
    1 .. 128. */
std::unique_ptr<juce::ComboBox> makeNumberBox(const std::function<juce::String(int)>& nameOf)
{
    auto box = std::make_unique<KRLeftButtonOnly<juce::ComboBox>>(juce::String());
    box->addItem("-", KRMidiMappingsManager::none);
    box->setColour(juce::ComboBox::backgroundColourId, KRColours::mainLightGray);
    box->setColour(juce::ComboBox::textColourId, KRColours::whiteActiveText);
    for (int n = 0; n < 128; ++n)
        box->addItem(nameOf(n), n + 1);
    return box;
}
} // namespace

KRMidiMappingsListRow::KRMidiMappingsListRow()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // The row ignores clicks; its boxes and button take them.
    setInterceptsMouseClicks(false, true);

    nameLabel = std::make_unique<juce::Label>();
    nameLabel->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(*nameLabel);

    ccBox = makeNumberBox([](int n) { return "CC" + juce::String(n); });
    // Both boxes start hidden; showController shows the one that matches the mode.
    addChildComponent(*ccBox);

    // Middle C is C3, so the notes run from "C-2" to "G8".
    noteBox = makeNumberBox([](int n) { return juce::MidiMessage::getMidiNoteName(n, true, true, 3); });
    // ID 1 is note 0, the first real note; showController later picks the stored one.
    noteBox->setSelectedId(1, juce::dontSendNotification);
    addChildComponent(*noteBox);

    for (auto* box : {noteBox.get(), ccBox.get()})
    {
        box->setLookAndFeel(&comboLookAndFeel);
        box->setJustificationType(juce::Justification::centred);
    }

    modeButton = std::make_unique<KRLeftButtonOnly<juce::TextButton>>();
    modeButton->setClickingTogglesState(true);
    modeButton->setLookAndFeel(&modeButtonLookAndFeel);
    addAndMakeVisible(*modeButton);

    // Rows are made as the list scrolls, after the editor has set its pages.
    KRKeyboardFocus::leaveToTextFields(*this);
}

KRMidiMappingsListRow::~KRMidiMappingsListRow()
{
    // Cleared before the members go, so no child still points at a look this row owns.
    modeButton->setLookAndFeel(nullptr);
    ccBox->setLookAndFeel(nullptr);
    noteBox->setLookAndFeel(nullptr);
}

int KRMidiMappingsListRow::indexForNumber(int number)
{
    // "-" sits at index 0, so none gives 0 and 5 gives 6, whose item ID is also 6.
    return number == KRMidiMappingsManager::none ? 0 : number + 1;
}

int KRMidiMappingsListRow::numberForIndex(int index)
{
    // The inverse of indexForNumber: index 0 gives none, index 6 gives 5.
    return index == 0 ? KRMidiMappingsManager::none : index - 1;
}

void KRMidiMappingsListRow::showController(int row, KRMidiMappingsManager& mappings)
{
    // The list calls this only for rows it has checked are below numControllers.
    const auto& c = mappings.controllers[(size_t)row];
    const bool ccMode = c.ccMode;

    setName(c.parameterID.replaceCharacter('_', ' '));

    // Shown silently: a value sent back later would undo a learn the audio thread completes
    // meanwhile.
    ccBox->setSelectedId(ccBox->getItemId(indexForNumber(c.cc)), juce::dontSendNotification);
    noteBox->setSelectedId(noteBox->getItemId(indexForNumber(c.note)), juce::dontSendNotification);

    modeButton->setToggleState(ccMode, juce::dontSendNotification);
    modeButton->setButtonText(ccMode ? "CC" : "NOTE");

    ccBox->setVisible(ccMode);
    noteBox->setVisible(!ccMode);

    // Bound anew on every call: the row may have shown another function before.
    auto* m = &mappings;
    modeButton->onClick = [this, m, row] { m->setCCModeActiveWithIndex(row, modeButton->getToggleState()); };

    // Makes an onChange handler for one box and one setter. The box is captured by reference, and
    // it is a member of this row.
    const auto writeFrom = [m, row](juce::ComboBox& box, void (KRMidiMappingsManager::*setter)(int, int))
    {
        return [m, row, &box, setter]
        {
            // Nothing selected: the box shows a number it does not list, which stays as stored.
            const auto index = box.getSelectedItemIndex();
            if (index >= 0)
                (m->*setter)(row, numberForIndex(index));
        };
    };
    noteBox->onChange = writeFrom(*noteBox, &KRMidiMappingsManager::setControllerNote);
    ccBox->onChange = writeFrom(*ccBox, &KRMidiMappingsManager::setControllerCC);
}

void KRMidiMappingsListRow::setName(const juce::String& newName)
{
    nameLabel->setText(newName, juce::dontSendNotification);
}

void KRMidiMappingsListRow::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto r = [](float x) { return juce::roundToInt(x); };

    // Laid out right to left: a 5.32% margin, the number box at 13.61%, a 4% gap, the mode button
    // at 25.35%, then the name from a 2.2% left margin. For 1000 by 40: the boxes at x 811, width
    // 136; the button at 517, width 254; the name at 22, width 495; all 32 high from y 4.
    auto free = juce::jmax(0, getWidth());
    free -= juce::jmin(free, r(0.0532f * w));

    const auto boxWidth = juce::jmin(free, r(0.1361f * w));
    free -= boxWidth;
    const auto top = r(0.1f * h);
    const auto height = juce::jmax(0, getHeight() - 2 * top);
    ccBox->setBounds(free, top, boxWidth, height);
    noteBox->setBounds(free, top, boxWidth, height);

    free -= juce::jmin(free, r(0.04f * w));

    const auto buttonWidth = juce::jmin(free, r(0.2535f * w));
    free -= buttonWidth;
    modeButton->setBounds(free, top, buttonWidth, height);

    const auto x = juce::jmin(free, r(0.022f * w));
    nameLabel->setBounds(x, top, free - x, height);
    // The font height is truncated to whole pixels: 15 for a height of 32.
    nameLabel->setFont(KRFonts::fonts().bold((float)(int)(0.475f * (float)height), 0.1f));
}
