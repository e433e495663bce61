/*
 * Makes the typing label for a slider and keeps it out of presses meant for other things.
 * createFor copies the slider's component ID and text-box colours onto a new label and hands the
 * raw pointer to the caller. mouseUp drops a press the learn menu took before the left-button base
 * class handles the release.
 */
#include "ui/panels/KRSliderValueLabel.h"

#include "ui/toolkit/KRGlobalMouseListener.h"

KRSliderValueLabel::KRSliderValueLabel(const juce::String& name, const juce::String& text)
    : KRLeftButtonOnly<juce::Label>(name, text)
{
}

KRSliderValueLabel::~KRSliderValueLabel() = default;

KRSliderValueLabel* KRSliderValueLabel::createFor(juce::Slider& slider)
{
    auto* label = new KRSliderValueLabel();
    label->setComponentID(slider.getComponentID());
    label->setJustificationType(juce::Justification::centred);
    // Asks for a numeric keyboard with a decimal point where the platform offers one.
    label->setKeyboardType(juce::TextInputTarget::decimalKeyboard);

    // For bar styles the label gets a transparent background and the editor a 70 % opaque one;
    // other styles use the text-box background in full.
    const auto isBar = slider.getSliderStyle() == juce::Slider::LinearBar ||
                       slider.getSliderStyle() == juce::Slider::LinearBarVertical;
    const auto text = slider.findColour(juce::Slider::textBoxTextColourId);
    const auto background = slider.findColour(juce::Slider::textBoxBackgroundColourId);
    const auto outline = slider.findColour(juce::Slider::textBoxOutlineColourId);

    label->setColour(juce::Label::textColourId, text);
    label->setColour(juce::Label::backgroundColourId, isBar ? juce::Colours::transparentBlack : background);
    label->setColour(juce::Label::outlineColourId, outline);
    label->setColour(juce::TextEditor::textColourId, text);
    label->setColour(juce::TextEditor::backgroundColourId, background.withAlpha(isBar ? 0.7f : 1.0f));
    label->setColour(juce::TextEditor::outlineColourId, outline);
    label->setColour(juce::TextEditor::highlightColourId,
                     slider.findColour(juce::Slider::textBoxHighlightColourId));
    return label;
}

void KRSliderValueLabel::mouseUp(const juce::MouseEvent& e)
{
    // Held until the learn menu opened, the press was for the menu, not for typing.
    if (KRGlobalMouseListener::isPressTakenByMenu(*this))
        dropPress();

    KRLeftButtonOnly<juce::Label>::mouseUp(e);
}

std::unique_ptr<juce::AccessibilityHandler> KRSliderValueLabel::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler(*this);
}
