/*
 * Gives a slider a value box that is its only visible part. The look builds the box with the
 * slider's component ID and colours and picks a bold font shrunk to the box's width. While the
 * value is being typed, the box paints a backdrop band instead of its label text, and its editor
 * covers the whole box.
 */
#include "ui/panels/KRStepperSliderLAF.h"

#include "ui/toolkit/KRFonts.h"

KRStepperSliderLAF::StepperSliderTextBox::StepperSliderTextBox(KRStepperSliderLAF& ownerToUse)
    : owner(ownerToUse)
{
}

KRStepperSliderLAF::StepperSliderTextBox::~StepperSliderTextBox() = default;

void KRStepperSliderLAF::StepperSliderTextBox::paint(juce::Graphics& g)
{
    // When not being edited, the label draws its text as usual, with the font from getLabelFont.
    if (!isBeingEdited())
    {
        juce::Label::paint(g);
        return;
    }

    // The open editor draws the text; the box only lays a band behind it.
    const auto inset = (int)((float)getHeight() * owner.editorInsetPercent * 0.01f);
    g.setColour(KRColours::background);
    g.fillRect(5, inset, juce::jmax(getWidth() - 10, 0), juce::jmax(getHeight() - 2 * inset, 0));
}

void KRStepperSliderLAF::StepperSliderTextBox::resized()
{
    // The editor takes the box's full bounds, which matches the zero indents it is given in
    // createEditorComponent.
    if (auto* openEditor = getCurrentTextEditor())
        openEditor->setBounds(getLocalBounds());
}

juce::TextEditor* KRStepperSliderLAF::StepperSliderTextBox::createEditorComponent()
{
    // Starts from the label's own editor, then centres the text, removes its right-click menu and
    // clears its indents, so the typed text sits where the shown value was.
    auto* textEditor = juce::Label::createEditorComponent();
    textEditor->setJustification(juce::Justification::centred);
    textEditor->setPopupMenuEnabled(false);
    textEditor->setIndents(0, 0);
    textEditor->setColour(juce::CaretComponent::caretColourId, KRColours::whiteActiveText);
    return textEditor;
}

//==============================================================================
juce::Font KRStepperSliderLAF::getLabelFont(juce::Label& label)
{
    // Smaller rather than cut short where an enlarged text size does not fit the box.
    const auto font = KRFonts::fonts().bold(fontHeightPercent * 0.01f * (float)label.getHeight(), 0.1f);
    // The text must fit in the width left inside the label's border.
    const auto width = label.getWidth() - label.getBorderSize().getLeftAndRight();
    return KRFonts::fittedToWidth(font, label.getText(), (float)width);
}

juce::Label* KRStepperSliderLAF::createSliderTextBox(juce::Slider& slider)
{
    // The slider takes ownership of the returned box.
    auto* box = new StepperSliderTextBox(*this);
    box->setComponentID(slider.getComponentID());
    box->setJustificationType(juce::Justification::centred);
    box->setKeyboardType(juce::TextInputTarget::decimalKeyboard);

    box->setColour(juce::Label::textColourId, slider.findColour(juce::Slider::textBoxTextColourId));
    // The background, the outlines and the editor's own background and shadow are transparent, so
    // only the text shows, plus the band from paint while typing.
    for (const int id : {(int)juce::Label::backgroundColourId, (int)juce::Label::outlineColourId,
                         (int)juce::Label::outlineWhenEditingColourId,
                         (int)juce::TextEditor::backgroundColourId, (int)juce::TextEditor::shadowColourId})
        box->setColour(id, juce::Colours::transparentBlack);

    box->setColour(juce::TextEditor::textColourId, editorTextColour);
    box->setColour(juce::TextEditor::highlightedTextColourId, KRColours::whiteActiveText);
    // A horizontal scale of 1 stops the label from squeezing the text; getLabelFont shrinks the
    // font instead.
    box->setMinimumHorizontalScale(1.0f);
    return box;
}
