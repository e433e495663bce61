#pragma once

#include <JuceHeader.h>

/** The look of a density cell under a step bar of the step grid.

    A cell is lighter on a beat inside the playing range ("isBeat" and "inRange"), darker
    elsewhere, and names the step's sub-pulses: nothing for a plain step (density 1), "H" for
    density 2, "2" and "3" for densities 3 and 4. The text takes the slider's text-box text colour.
*/
class KRDensitySliderLAF : public juce::LookAndFeel_V2
{
public:
    KRDensitySliderLAF() = default;

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;

    /** The text a cell shows for a density: empty, "H", "2" or "3". */
    static juce::String textForDensity(int density);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRDensitySliderLAF)
};
