/*
 * Draws the cycle slider as a clipped pill holding its whole-number value and an optional
 * countdown. It styles the typing editor and the label from the bounds that the last
 * drawLinearSlider call recorded. A slider must be drawn before its editor shows; until then those
 * bounds are empty.
 */
#include "ui/panels/KRInfinitySliderLAF.h"

#include "core/KRColours.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/panels/KRSliderValueLabel.h"

void KRInfinitySliderLAF::fillTextEditorBackground(juce::Graphics& g, int, int height,
                                                   juce::TextEditor& editor)
{
    const auto bx = sliderBounds.getX();
    const auto by = sliderBounds.getY();
    const auto bw = sliderBounds.getWidth();
    const auto bh = sliderBounds.getHeight();

    const auto top = juce::Justification(juce::Justification::centredTop);
    // Set only when it differs, so each background paint does not reapply it.
    if (editor.getJustificationType() != top)
        editor.setJustification(top);

    // Same size as the value drawn in drawLinearSlider, so typed digits match the shown ones.
    editor.applyFontToAllText(KRFonts::fonts().bold(0.35f * bh, 0.1f));
    for (const int id : {(int)juce::TextEditor::textColourId, (int)juce::TextEditor::highlightedTextColourId,
                         (int)juce::CaretComponent::caretColourId})
        editor.setColour(id, KRColours::whiteActiveText);
    editor.setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);

    // The ellipse is an editor-height square centred in the slider, inset by 15% of the slider
    // height on each side and slightly shorter than it is wide. A 100 by 40 slider with a 40-high
    // editor gives c = 6 and an ellipse at (36, 6) sized 28 by 26.
    const auto c = 0.15f * bh;
    const auto fh = (float)height;
    const auto e = juce::jmax(0.0f, fh - 2.0f * c);
    g.setColour(KRColours::mainLightGrayMid);
    g.fillEllipse(bx + (bw - fh) / 2.0f + c, by + (bh - fh) / 2.0f + c, e, juce::jmax(0.0f, e - 0.05f * bh));
}

void KRInfinitySliderLAF::drawLabel(juce::Graphics&, juce::Label& label)
{
    // The value is drawn by drawLinearSlider; the label only places its editor, a little low.
    label.setColour(juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    label.setBounds(juce::roundToInt(sliderBounds.getX()),
                    juce::roundToInt(sliderBounds.getY() + 0.15f * sliderBounds.getHeight()),
                    juce::roundToInt(sliderBounds.getWidth()), juce::roundToInt(sliderBounds.getHeight()));
}

juce::Rectangle<int> KRInfinitySliderLAF::getCounterArea(float w, float h, int value)
{
    // One digit puts the countdown 0.11 of the height right of centre; two or more put it at 0.19,
    // to clear the wider value. For 100 by 40, value 5 gives left 54 and value 12 gives 58; the
    // top is 5, and the area runs to the bottom right corner.
    const auto x0 = 0.5f * w + (value < 10 ? 0.11f : 0.19f) * h;
    const auto y0 = 0.12f * h;
    return juce::Rectangle<int>::leftTopRightBottom(juce::roundToInt(x0), juce::roundToInt(y0),
                                                    juce::roundToInt(w), juce::roundToInt(h));
}

void KRInfinitySliderLAF::drawLinearSlider(juce::Graphics& g, int, int, int, int, float, float, float,
                                           juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto w = (float)slider.getWidth();
    const auto h = (float)slider.getHeight();
    // Truncated, so a fractional value shows only its whole part.
    const auto n = (int)slider.getValue();

    // Value and countdown are both clipped to the pill.
    const juce::Graphics::ScopedSaveState clipped(g);
    juce::Path pill;
    pill.addRoundedRectangle(0.0f, 0.0f, w, h, 0.5f * h);
    g.reduceClipRegion(pill);

    g.setFont(KRFonts::fonts().bold(0.35f * h, 0.1f));
    g.setColour(slider.findColour(juce::Slider::textBoxTextColourId));
    g.drawFittedText(juce::String(n), 0, 0, juce::roundToInt(w), juce::roundToInt(h),
                     juce::Justification::centred, 1);

    // Recorded for fillTextEditorBackground and drawLabel.
    sliderBounds = {0.0f, 0.0f, w, h};

    const auto& properties = slider.getProperties();
    // A missing property or -1 hides the countdown; any other value is drawn as its text.
    if (properties.contains(counterProperty) && properties[counterProperty] != juce::var(-1))
    {
        g.setColour(KRColours::whiteActiveText);
        g.setFont(KRFonts::fonts().regular(0.295f * h, 0.1f));
        g.drawFittedText(properties[counterProperty].toString(), getCounterArea(w, h, n),
                         juce::Justification::topLeft, 1);
    }
}

juce::Label* KRInfinitySliderLAF::createSliderTextBox(juce::Slider& slider)
{
    return KRSliderValueLabel::createFor(slider);
}
