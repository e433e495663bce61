#pragma once

#include <JuceHeader.h>

#include <vector>

/** The look of a step bar of the step grid.

    Everything shown comes from the slider itself: its size, its value and the properties the
    grid sets on it, "inRange" (bright or dim green), "density" (1 to 4: one full bar, a half bar,
    two or three bars with 1-pixel gaps) and "lock" (a padlock badge, at half opacity outside the
    playing range). Only the bar below the value and the badge are painted; the grid's background
    shows everywhere else.

    The padlock is drawn once per size and place within a pixel and kept as an image: a grid
    shows up to 128 badges of one or two sizes, and filling the padlock's outline path for each
    of them would cost more than the rest of the grid's painting together.
*/
class KRSequencerSliderLAF : public juce::LookAndFeel_V4
{
public:
    KRSequencerSliderLAF() = default;

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;

    /** The badge's side for a slider width: at most 25 pixels, at most half the width. */
    static float badgeSize(int sliderWidth);

private:
    /** The padlock rendered into an image for an area given in that image's coordinates. */
    const juce::Image& lockImage(juce::Rectangle<float> areaWithinPixel);

    struct LockImage
    {
        juce::Rectangle<float> area;
        juce::Image image;
    };
    std::vector<LockImage> lockImages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRSequencerSliderLAF)
};
