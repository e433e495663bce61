#pragma once

#include <JuceHeader.h>

/** The look of the MIDI-output page's range sliders: each a half of a grey pill (the slider
    named "Min" the left half, the other the right half) showing its whole value in bold white.

    The slider's value label (a KRSliderValueLabel) draws nothing, since the look draws the value;
    it sits 15 % of the slider's height lower, and the editor it opens for typing shows what is
    typed, as typed, on a dark round patch (the slider reads it when the edit ends); the value
    itself is not drawn meanwhile. [message thread]
*/
class KRMidiRangeSliderLAF : public juce::LookAndFeel_V2
{
public:
    KRMidiRangeSliderLAF() = default;

    void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel(juce::Graphics&, juce::Label&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;

    /** The local bounds of the slider drawn last. */
    juce::Rectangle<float> lastSliderBounds;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMidiRangeSliderLAF)
};
