#pragma once

#include <JuceHeader.h>

/** The look of a KRSliderBox's slider: the box filled with the slider's background colour, its
    name in the gothic face (in the slider's text-box background colour) and the value label in
    a band across the middle.

    Default layout: value band higher, name near the bottom (at 0.7 of the height). Compact: name
    near the top (at 0.2 of the height) and the value band lower. [message thread]
*/
class KRBoxSliderLAF : public juce::LookAndFeel_V2
{
public:
    KRBoxSliderLAF() = default;

    /** The gothic face at the label's height x valueFontFactor. */
    juce::Font getLabelFont(juce::Label&) override;

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;

    /** A KRFixedLabel named "SliderTextBox" that carries the slider's component ID and shows the
        value in the slider's text-box text colour on a transparent background. */
    juce::Label* createSliderTextBox(juce::Slider&) override;

    /** The whole slider, and the value band: the middle 40 % of the height (rounded down), moved
        up by a tenth of the height, or down by a tenth when compact. */
    juce::Slider::SliderLayout getSliderLayout(juce::Slider&) override;

    bool compact = false;
    /** Height of the name's font in parts of the slider's height. */
    float nameFontFactor = 0.11f;
    /** Height of the value's font in parts of the value label's height. */
    float valueFontFactor = 0.6f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRBoxSliderLAF)
};
