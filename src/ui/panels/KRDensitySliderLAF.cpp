/*
 * Paints a density cell as a filled bar, shaded by the slider's isBeat and inRange properties,
 * with a label from textForDensity drawn over it. The slider position plays no part; only the
 * integer value chooses the text.
 */
#include "ui/panels/KRDensitySliderLAF.h"

#include "core/KRColours.h"
#include "ui/panels/KRStepProperties.h"
#include "ui/toolkit/KRFonts.h"

juce::String KRDensitySliderLAF::textForDensity(int density)
{
    // Values of 1 or less, including out-of-range ones, give empty text, so no label is drawn.
    // Example: 2 gives "H", 3 gives "2" and 4 gives "3".
    if (density <= 1)
        return {};

    return density == 2 ? juce::String("H") : juce::String(density - 1);
}

void KRDensitySliderLAF::drawLinearSlider(juce::Graphics& g, int, int, int, int, float, float, float,
                                          juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto& props = slider.getProperties();
    const bool beat = props.getWithDefault(KRStepProperties::isBeat, false);
    const bool inRange = props.getWithDefault(KRStepProperties::inRange, false);

    const int w = slider.getWidth();
    const int h = slider.getHeight();

    g.setColour(beat && inRange ? KRColours::mainLightGray : KRColours::mainLightGrayDarker);
    // The bar is inset by 1 px on each side, leaving a gap between neighbouring cells.
    g.fillRect(1, 0, juce::jmax(w - 2, 0), juce::jmax(h, 0));

    const auto text = textForDensity((int)slider.getValue());
    if (text.isEmpty())
        return;

    // The font height is 40% of the cell height.
    g.setFont(KRFonts::fonts().bold(0.4f * (float)h, 0.1f));
    g.setColour(slider.findColour(juce::Slider::textBoxTextColourId));
    g.drawFittedText(text, 0, 0, w, h, juce::Justification::centred, 1);
}
