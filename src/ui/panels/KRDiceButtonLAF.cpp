/*
 * Draws the dice button in layers: a vertically shaded outer disc, the drop shadow of the inner
 * disc, then the inner disc clipped to its circle, with a rim fill under a gradient face moved
 * slightly down. Every size is a fraction of the button's height and is centred by halving the
 * free space in integers.
 */
#include "ui/panels/KRDiceButtonLAF.h"

namespace
{
const juce::Colour outerTop{0xFF32323Du};
const juce::Colour outerBottom{0xFF23232Cu};
const juce::Colour rim{0xFF4E4E5Cu};
const juce::Colour faceTop{0xFF444453u};
const juce::Colour faceBottom{0xFF3B3B47u};
} // namespace

// The shadow's offset starts at zero and is set from the height on each paint.
KRDiceButtonLAF::KRDiceButtonLAF() : shadow(juce::Colours::black.withAlpha((juce::uint8)0x61), 15, {0, 0}) {}

void KRDiceButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                           bool)
{
    const auto w = button.getWidth();
    const auto h = button.getHeight();

    // Example for a button 72 px high: the outer disc is 49 px (0.693 x 72, truncated), the inner
    // disc 40 px, the shadow offset 2 px and m is 0.
    const auto d1 = (int)(0.693f * (float)h);
    const juce::Rectangle<float> outer((float)((w - d1) / 2), (float)((h - d1) / 2), (float)d1, (float)d1);
    g.setGradientFill({outerTop, outer.getCentreX(), outer.getY(), outerBottom, outer.getCentreX(),
                       outer.getBottom(), false});
    g.fillEllipse(outer);

    const auto d2 = (int)(0.556f * (float)h);
    const auto x2 = (w - d2) / 2;
    const auto y2 = (h - d2) / 2;

    // The shadow keeps its blurred mask while the disc keeps its place and size.
    shadow.offset = {0, (int)(0.04f * (float)h)};
    // m grows the shadow's circle slightly beyond the disc on every side; below a height of 100 px
    // it truncates to 0.
    const auto m = (int)(0.01f * (float)h);
    const auto side = (float)juce::jmax(0, d2 + 2 * m);
    juce::Path circle;
    // A rounded rectangle whose corner radius is half its side is a circle.
    circle.addRoundedRectangle((float)(x2 - m), (float)(y2 - m), side, side, side / 2.0f);
    shadow.drawForPath(g, circle);

    const juce::Rectangle<float> inner((float)x2, (float)y2, (float)d2, (float)d2);
    juce::Path innerCircle;
    innerCircle.addEllipse(inner);
    // Everything drawn after this point is confined to the inner circle.
    g.reduceClipRegion(innerCircle);

    const bool on = button.getToggleState();
    // A toggled button brightens every inner colour by 0.1.
    const auto shade = [on](juce::Colour c) { return on ? c.brighter(0.1f) : c; };

    g.setColour(shade(rim));
    g.fillEllipse(inner);

    // The face sits 1.1 px lower, so the clip leaves a crescent of rim along the top.
    g.setGradientFill({shade(faceTop), 0.0f, (float)y2, shade(faceBottom), 0.0f, (float)(y2 + d2), false});
    g.fillEllipse(inner.translated(0.0f, 1.1f));
}
