#pragma once

#include <JuceHeader.h>

namespace krk
{
/** A soft shadow under a path, drawn from a blurred single-channel mask that is kept between
    paints: while the path and its place stay the same, drawing only paints the cached mask.

    The mask covers the path's bounds (rounded outwards) moved by the offset and grown by the
    radius plus one pixel on every side, whatever the clip; smaller than 3 x 3 px, nothing is
    drawn and the cache is kept. The blur is StackBlur (applyBlurBW), so radii below 2 blur like
    2 and above 254 like 254. [message thread] A shadow is not shared between threads.
*/
class DropShadow
{
public:
    DropShadow(juce::Colour colour, int radius, juce::Point<int> offset);
    ~DropShadow();

    /** Draws the shadow of the path in the shadow's colour, rendering its mask anew only when
        the path, the mask's position or its size changed. */
    void drawForPath(juce::Graphics& g, const juce::Path& path);

    /** The cached mask; null until first drawn. */
    const juce::Image& getImage() const noexcept { return image; }

    /** Shadow colour, with its alpha. */
    juce::Colour colour;
    /** Blur radius in pixels. */
    int radius;
    /** Displacement of the shadow from the shape. */
    juce::Point<int> offset;

private:
    juce::Path lastPath;
    juce::Point<int> lastPosition;
    int lastWidth = 0, lastHeight = 0;
    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DropShadow)
};
} // namespace krk
