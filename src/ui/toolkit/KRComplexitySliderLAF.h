#pragma once

#include <JuceHeader.h>

/** The look of the complexity slider: a track drawn from two images split at the thumb (the "on"
    image left of it, the "off" image right of it) and a round green thumb. Without both images
    only the thumb is drawn. No text. [message thread]
*/
class KRComplexitySliderLAF : public juce::LookAndFeel_V4
{
public:
    KRComplexitySliderLAF();

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;

    /** Space kept free above and below the track, in percent of the slider's height. */
    float trackInsetPercent = 20.0f;

    /** The track's images, right and left of the thumb; KRImages' by default. Not owned. */
    const juce::Drawable* trackOff = nullptr;
    const juce::Drawable* trackOn = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRComplexitySliderLAF)
};
