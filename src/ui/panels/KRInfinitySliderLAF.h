#pragma once

#include <JuceHeader.h>

/** The look of the two cycle sliders: the value as whole digits in the slider's text colour,
    clipped to a pill, and, while the integer component property "counter" is present and not
    -1, that countdown in small white digits to the value's upper right.

    No background is drawn: the owner paints it. The value label only shows while the user types,
    over a grey ellipse; what is typed stays as typed, and the slider reads it when the edit ends.
    Each owner has its own instance and a single slider using it. [message thread]
*/
class KRInfinitySliderLAF : public juce::LookAndFeel_V2
{
public:
    KRInfinitySliderLAF() = default;

    /** The component property the countdown is read from. */
    static constexpr const char* counterProperty = "counter";

    void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel(juce::Graphics&, juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;
    /** A KRSliderValueLabel, carrying the slider's component ID. */
    juce::Label* createSliderTextBox(juce::Slider&) override;

    /** Where the countdown goes for a slider of this size showing `value`. */
    static juce::Rectangle<int> getCounterArea(float width, float height, int value);

    /** The bounds (0, 0, W, H) of the slider drawn last, in its own coordinates. */
    juce::Rectangle<float> sliderBounds;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRInfinitySliderLAF)
};
