/*
 * Draws a path's shadow by filling a white single-channel mask, blurring it and tinting it with
 * the shadow colour; the blurred mask is reused while the path, position and size stay the same.
 */
#include "krk/krk_DropShadow.h"

#include "krk/krk_Blur.h"

namespace krk
{
DropShadow::DropShadow(juce::Colour colourToUse, int radiusToUse, juce::Point<int> offsetToUse)
    : colour(colourToUse), radius(radiusToUse), offset(offsetToUse)
{
}

DropShadow::~DropShadow() = default;

void DropShadow::drawForPath(juce::Graphics& g, const juce::Path& path)
{
    const auto margin = juce::jmax(0, radius) + 1;
    // With radius 4, path bounds (0,0,10,10) and offset (2,3), the margin is 5, so the area is
    // (-3,-2,20,20).
    const auto area = (path.getBounds().getSmallestIntegerContainer() + offset).expanded(margin);

    if (area.getWidth() < 3 || area.getHeight() < 3)
        return;

    const bool cached = image.isValid() && area.getPosition() == lastPosition &&
                        area.getWidth() == lastWidth && area.getHeight() == lastHeight && path == lastPath;

    if (!cached)
    {
        image = juce::Image(juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics mask(image);
            mask.setColour(juce::Colours::white);
            // Moves the path into mask coordinates: in that example it shifts by 2+3=5 and 3+2=5.
            mask.fillPath(path, juce::AffineTransform::translation((float)(offset.x - area.getX()),
                                                                   (float)(offset.y - area.getY())));
        }
        applyBlurBW(image, (unsigned)juce::jmax(0, radius));

        lastPosition = area.getPosition();
        lastWidth = area.getWidth();
        lastHeight = area.getHeight();
        lastPath = path;
    }

    g.setColour(colour);
    // The true flag paints the mask's alpha with the current colour.
    g.drawImageAt(image, area.getX(), area.getY(), true);
}
} // namespace krk
