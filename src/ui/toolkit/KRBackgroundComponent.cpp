/*
 * Paints the editor's backdrop into a cached image, redrawn when the size changes. It lays down a
 * flat dark fill, then the drop shadow of a rounded outline clipped to the outer band, then the
 * gradient panel on top. Every size scales with the width.
 */
#include "ui/toolkit/KRBackgroundComponent.h"

#include "core/KRColours.h"

KRBackgroundComponent::KRBackgroundComponent()
{
    setOpaque(true);
    setInterceptsMouseClicks(false, false);
    setBufferedToImage(true);
}

void KRBackgroundComponent::paint(juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    g.fillAll(KRColours::darkSequencerBackground);

    {
        // The shadow shows only in the band around the panel, never through it.
        juce::Graphics::ScopedSaveState state(g);

        // The shadow's outline is inset 1.3% of the width, and the clip removes everything more
        // than 3% inside, so for w 1000 the shadow can show only in the outer 30 pixels.
        const auto k = 0.012999999f * w;
        juce::Path path;
        path.addRoundedRectangle(k, k, juce::jmax(0.0f, w - 2.0f * k), juce::jmax(0.0f, h - 2.0f * k), k);

        const auto m = juce::roundToInt(0.03f * w);
        g.excludeClipRegion({m, m, juce::jmax(0, getWidth() - 2 * m), juce::jmax(0, getHeight() - 2 * m)});
        shadow.drawForPath(g, path);
    }

    // The panel is inset 1.47% of the width, covering the shadow's inner part, with a corner
    // radius of 0.9% of the width.
    const auto v = 0.0146729f * w;
    g.setGradientFill(juce::ColourGradient::vertical(KRColours::mainPanelTopGradient, 0.0f,
                                                     KRColours::mainPanelBottomGradient, h));
    g.fillRoundedRectangle(v, v, juce::jmax(0.0f, w - 2.0f * v), juce::jmax(0.0f, h - 2.0f * v), 0.009f * w);
}
