/*
 * Paints the complexity slider's track from two images clipped apart at the thumb's pixel, then a
 * filled circle for the thumb on top. The images are looked up by name from KRImages once, at
 * construction, and either may be null.
 */
#include "ui/toolkit/KRComplexitySliderLAF.h"

#include "core/KRColours.h"
#include "ui/toolkit/KRImages.h"

KRComplexitySliderLAF::KRComplexitySliderLAF()
    : trackOff(KRImages::images().get("Ostinel_complexity_slider_background_off")),
      trackOn(KRImages::images().get("Ostinel_complexity_slider_background_on"))
{
}

void KRComplexitySliderLAF::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float, float, juce::Slider::SliderStyle,
                                             juce::Slider& slider)
{
    // A 40 px area gives a 26 px band and a 20.8 px thumb.
    const auto t65 = (float)height * 0.65f;
    const auto diameter = 0.8f * t65;
    const auto cy = (float)y + (float)height / 2.0f;

    if (trackOff != nullptr && trackOn != nullptr)
    {
        // The inset follows the whole component's height: at the default 20%, a 40 px slider loses
        // 8 px above and below, which leaves a 10 px track.
        const auto inset = trackInsetPercent * 0.01f * (float)slider.getHeight();
        const juce::Rectangle<float> track{(float)x, cy - t65 / 2.0f + inset, (float)width,
                                           juce::jmax(0.0f, t65 - 2.0f * inset)};

        // Split at the thumb's centre on a whole pixel, so the two halves neither overlap nor leave a gap.
        const auto split = juce::roundToInt(sliderPos);
        const auto top = (int)std::floor(track.getY());
        const auto trackHeight = (int)std::ceil(track.getBottom()) - top;
        {
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(split, top, width, trackHeight);
            trackOff->drawWithin(g, track, juce::RectanglePlacement::stretchToFit, 1.0f);
        }
        {
            juce::Graphics::ScopedSaveState state(g);
            // This clip covers only the part left of the split; with the thumb at or left of x its
            // width is 0 and no on-image shows.
            g.reduceClipRegion(juce::jmin(split, x), top, juce::jmax(0, split - x), trackHeight);
            trackOn->drawWithin(g, track, juce::RectanglePlacement::stretchToFit, 1.0f);
        }
    }

    g.setColour(KRColours::complexityThumbColour);
    g.fillEllipse(sliderPos - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter);
}
