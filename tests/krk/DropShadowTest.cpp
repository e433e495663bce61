/*
 * Checks krk::DropShadow, whose drawForPath renders a blurred mask of the path, moved by the
 * offset and grown by radius + 1, then paints it in the shadow's colour and keeps the mask between
 * calls. The tests compare the mask's pixel-data pointer to tell a reused mask from a newly
 * rendered one.
 */
#include "krk/krk_DropShadow.h"

#include <gtest/gtest.h>

namespace
{
juce::Path square(float x, float y, float side)
{
    juce::Path path;
    path.addRectangle(x, y, side, side);
    return path;
}

// An unchanged address means drawForPath reused the cached mask rather than rendering it again.
juce::ImagePixelData* pixelsOf(const krk::DropShadow& shadow)
{
    return shadow.getImage().getPixelData();
}
} // namespace

TEST(DropShadow, PaintsTheBlurredShapeAtItsOffset)
{
    krk::DropShadow shadow(juce::Colours::red, 4, {5, 7});
    juce::Image target(juce::Image::ARGB, 100, 100, true);
    juce::Graphics g(target);
    // The square moved by (5, 7) spans 25..65 by 27..67; grown by 5 on each side, that is 50 × 50.
    shadow.drawForPath(g, square(20.0f, 20.0f, 40.0f));

    // The mask spans the path's bounds moved by the offset and grown by radius + 1.
    EXPECT_EQ(shadow.getImage().getBounds(), juce::Rectangle<int>(0, 0, 50, 50));
    // The centre of the moved square, deep enough inside that the blur leaves it fully opaque.
    EXPECT_EQ(target.getPixelAt(45, 47), juce::Colours::red);
    EXPECT_EQ(target.getPixelAt(20, 20).getAlpha(), 0); // above and left of the moved shape
    EXPECT_GT(target.getPixelAt(66, 47).getAlpha(), 0); // softened past the moved right edge
    EXPECT_LT(target.getPixelAt(66, 47).getAlpha(), 255);
}

TEST(DropShadow, RendersAgainOnlyWhenThePathOrItsPlaceChanges)
{
    krk::DropShadow shadow(juce::Colours::black, 6, {0, 3});
    juce::Image target(juce::Image::ARGB, 120, 120, true);
    juce::Graphics g(target);
    // There is no mask before the first draw.
    EXPECT_FALSE(shadow.getImage().isValid());

    shadow.drawForPath(g, square(20.0f, 20.0f, 30.0f));
    auto* first = pixelsOf(shadow);
    ASSERT_NE(first, nullptr);

    shadow.drawForPath(g, square(20.0f, 20.0f, 30.0f));
    // The same path in the same place keeps the mask.
    EXPECT_EQ(pixelsOf(shadow), first);

    shadow.drawForPath(g, square(21.0f, 20.0f, 30.0f));
    auto* moved = pixelsOf(shadow);
    EXPECT_NE(moved, first);

    // Same bounds, different shape.
    juce::Path ellipse;
    ellipse.addEllipse(21.0f, 20.0f, 30.0f, 30.0f);
    shadow.drawForPath(g, ellipse);
    EXPECT_NE(pixelsOf(shadow), moved);
}

TEST(DropShadow, AnAreaUnderThreePixelsDrawsNothingAndKeepsTheCache)
{
    krk::DropShadow shadow(juce::Colours::black, 0, {});
    juce::Image target(juce::Image::ARGB, 60, 60, true);
    juce::Graphics g(target);

    shadow.drawForPath(g, square(30.0f, 30.0f, 10.0f));
    auto* cached = pixelsOf(shadow);
    // Once the target is cleared, any pixel left after the next draw can only come from that draw.
    target.clear(target.getBounds());

    // With radius 0, the growth is one pixel on each side.
    juce::Path point; // bounds 0 x 0: the area is 2 x 2
    point.startNewSubPath(10.0f, 10.0f);
    point.closeSubPath();
    shadow.drawForPath(g, point);

    EXPECT_EQ(pixelsOf(shadow), cached);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(target.getPixelAt(x, y).getAlpha(), 0) << x << ", " << y;
}
