#include "ui/panels/KRMidiRangeSliderLAF.h"

#include "core/KRColours.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/panels/KRSliderValueLabel.h"

// These run at paint time, so each change below is made only when it changes something: a
// text editor repaints itself whenever its font or text is set.

void KRMidiRangeSliderLAF::fillTextEditorBackground(juce::Graphics& g, int, int height,
                                                    juce::TextEditor& editor)
{
    const auto h = lastSliderBounds.getHeight();

    editor.setJustification(juce::Justification::centredTop);

    const auto font = KRFonts::fonts().bold(0.42f * h, 0.1f);
    if (editor.getFont() != font)
        editor.applyFontToAllText(font);

    editor.setColour(juce::TextEditor::textColourId, KRColours::whiteActiveText);
    editor.setColour(juce::TextEditor::highlightedTextColourId, KRColours::whiteActiveText);
    editor.setColour(juce::CaretComponent::caretColourId, KRColours::whiteActiveText);
    editor.setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);

    const auto side = (float)height;
    const auto width = juce::jmax(0.0f, side - 0.3f * h);
    const auto patch = juce::Rectangle<float>(side, side)
                           .withCentre(lastSliderBounds.getCentre())
                           .translated(0.15f * h, 0.15f * h)
                           .withSize(width, juce::jmax(0.0f, width - 0.05f * h));

    g.setColour(KRColours::editorBackground);
    g.fillEllipse(patch);
}

void KRMidiRangeSliderLAF::drawLabel(juce::Graphics&, juce::Label& label)
{
    label.setColour(juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
}

juce::Label* KRMidiRangeSliderLAF::createSliderTextBox(juce::Slider& slider)
{
    return KRSliderValueLabel::createFor(slider);
}

juce::Slider::SliderLayout KRMidiRangeSliderLAF::getSliderLayout(juce::Slider& slider)
{
    // The whole slider is the bar, and its value label (where a double-click opens the editor)
    // covers it, lowered by 15 % of its height.
    const auto bounds = slider.getLocalBounds();
    return {bounds, bounds.translated(0, juce::roundToInt(0.15f * (float)bounds.getHeight()))};
}

void KRMidiRangeSliderLAF::drawLinearSlider(juce::Graphics& g, int, int, int, int, float, float, float,
                                            juce::Slider::SliderStyle, juce::Slider& slider)
{
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);

    const auto w = (float)slider.getWidth();
    const auto h = (float)slider.getHeight();

    // The minimum and maximum of a row read as the two halves of one pill.
    const bool isMin = slider.getName() == "Min";
    juce::Path pill;
    pill.addRoundedRectangle(0.5f, 0.0f, w - 0.5f, h, 0.5f * h, 0.5f * h, isMin, !isMin, isMin, !isMin);
    g.setColour(KRColours::mainLightGray);
    g.fillPath(pill);

    lastSliderBounds = {0.0f, 0.0f, w, h};

    // While a value is typed the editor shows it: the old one would show around the editor.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->isBeingEdited())
            return;

    g.setColour(KRColours::whiteText);
    g.setFont(KRFonts::fonts().bold(0.42f * h, 0.1f));
    g.drawFittedText(juce::String((int)slider.getValue()), 0, 0, juce::roundToInt(w), juce::roundToInt(h),
                     juce::Justification::centred, 1);
}
