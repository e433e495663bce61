#include "core/KRColours.h"
#include "core/KRGlobal.h"
#include "support/KRUiTestHelpers.h"
#include "ui/panels/KRSequencerSliderLAF.h"
#include "ui/toolkit/KRImages.h"

#include <gtest/gtest.h>

namespace
{
/** A step bar configured as the grid configures it, rendered alone on a transparent image. */
struct StepBar
{
    StepBar(int width, int height, double level, int density, bool inRange, bool lock,
            KRSequencerSliderLAF* sharedLook = nullptr)
    {
        slider.setSliderStyle(juce::Slider::LinearBarVertical);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0x00000000u));
        slider.setRange(0.0, 1.0, 0.001);
        slider.setLookAndFeel(sharedLook != nullptr ? sharedLook : &look);
        slider.setSize(width, height);
        slider.setValue(level, juce::dontSendNotification);
        slider.getProperties().set(KRGlobal::subdivisionProps, density);
        slider.getProperties().set("inRange", inRange);
        slider.getProperties().set("lock", lock);
    }

    ~StepBar() { slider.setLookAndFeel(nullptr); }

    juce::Image render() { return KRUiTest::render(slider); }

    KRSequencerSliderLAF look;
    juce::Slider slider;
};

/** The columns of one row that are painted at all. */
juce::String paintedColumns(const juce::Image& image, int y)
{
    juce::String row;
    for (int x = 0; x < image.getWidth(); ++x)
        row << (image.getPixelAt(x, y).getAlpha() > 0 ? "#" : ".");
    return row;
}

/** Bounds of every pixel that is painted at all. */
juce::Rectangle<int> paintedBounds(const juce::Image& image)
{
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0)
            {
                const juce::Rectangle<int> pixel(x, y, 1, 1);
                bounds = any ? bounds.getUnion(pixel) : pixel;
                any = true;
            }
    return bounds;
}
} // namespace

TEST(KRSequencerSliderLAF, DensityCutsTheBarIntoColumnsWithOnePixelGaps)
{
    // 38 pixels wide: a 36-pixel area from x = 1, so every column edge falls on a pixel edge.
    struct Case
    {
        int density;
        const char* row;
    };
    const Case cases[] = {
        {1, ".####################################."},
        {2, ".#################...................."},
        {3, ".#################.##################."},
        {4, ".###########.###########.############."},
    };

    for (const auto& c : cases)
    {
        StepBar bar(38, 100, 1.0, c.density, true, false);
        const auto image = bar.render();
        EXPECT_EQ(paintedColumns(image, 50), juce::String(c.row)) << "density " << c.density;
        EXPECT_EQ(image.getPixelAt(1, 50), KRColours::sequencerSlider) << "density " << c.density;
    }
}

TEST(KRSequencerSliderLAF, BarRisesToTheLevelInTheRangeColour)
{
    // The track is inset by a pixel: level 0.5 of a 100-pixel bar starts at 1 + 0.5 x 98 = 50.
    StepBar inside(20, 100, 0.5, 1, true, false);
    StepBar outside(20, 100, 0.5, 1, false, false);
    const auto in = inside.render();
    const auto out = outside.render();

    EXPECT_EQ(in.getPixelAt(10, 49).getAlpha(), 0);
    EXPECT_EQ(in.getPixelAt(10, 50), KRColours::sequencerSlider);
    EXPECT_EQ(in.getPixelAt(10, 99), KRColours::sequencerSlider);
    EXPECT_EQ(out.getPixelAt(10, 50), KRColours::sequencerSliderOff);
}

TEST(KRSequencerSliderLAF, LevelZeroAndNarrowColumnsDrawNoBar)
{
    struct Case
    {
        int width;
        double level;
        bool barDrawn;
    };
    const Case cases[] = {
        {20, 0.0, false},  // level 0 sits one pixel above the bottom: still nothing is drawn
        {20, 0.001, true}, // the smallest level above 0 shows
        {2, 1.0, false},   // no area between the one-pixel borders
        {3, 1.0, true},    // a one-pixel area
    };

    for (const auto& c : cases)
    {
        StepBar bar(c.width, 100, c.level, 1, true, false);
        EXPECT_EQ(!KRUiTest::isBlank(bar.render()), c.barDrawn) << c.width << " px, level " << c.level;
    }
}

TEST(KRSequencerSliderLAF, LockBadgeIsAtMost25PixelsAndHalfOpaqueOutOfRange)
{
    struct Case
    {
        int width;
        int side; // the badge square; its 1-pixel outline may add a pixel of antialiasing
    };
    const Case cases[] = {{200, 25}, {50, 25}, {30, 15}, {3, 1}};

    for (const auto& c : cases)
    {
        StepBar bar(c.width, 100, 0.0, 1, true, true);
        const auto painted = paintedBounds(bar.render());
        EXPECT_GE(painted.getWidth(), c.side) << c.width << " px";
        EXPECT_LE(painted.getWidth(), c.side + 2) << c.width << " px";
        EXPECT_NEAR(painted.getCentreX(), c.width / 2, 1) << c.width << " px";
        EXPECT_NEAR(painted.getCentreY(), 50, 1) << c.width << " px";
    }

    // The padlock's body is at the badge's centre: opaque inside the range, half opaque outside.
    StepBar inside(50, 100, 0.0, 1, true, true);
    StepBar outside(50, 100, 0.0, 1, false, true);
    EXPECT_EQ(inside.render().getPixelAt(25, 52).getAlpha(), 255);
    EXPECT_NEAR(outside.render().getPixelAt(25, 52).getAlpha(), 128, 1);

    // Over a full bar the badge still shows.
    StepBar overBar(50, 100, 1.0, 1, true, true);
    EXPECT_EQ(overBar.render().getPixelAt(25, 52), juce::Colours::white);
}

TEST(KRSequencerSliderLAF, KeptPadlockImagesLookLikeThePadlockDrawnInPlace)
{
    // The badge as drawn straight from the padlock drawable, for comparison.
    auto drawnInPlace = [](int width, int height, bool inRange)
    {
        juce::Image image(juce::Image::ARGB, width, height, true);
        juce::Graphics g(image);
        const float side = KRSequencerSliderLAF::badgeSize(width);
        const juce::Rectangle<float> badge(((float)width - side) / 2.0f, ((float)height - side) / 2.0f, side,
                                           side);
        g.setColour(KRColours::whiteActiveText.withAlpha((juce::uint8)(inRange ? 255 : 128)));
        g.drawRoundedRectangle(badge, 0.11f * side, 1.0f);
        KRImages::images()
            .get("lockwhite")
            ->drawWithin(g, badge.reduced(0.35f * side), juce::RectanglePlacement::fillDestination,
                         inRange ? 1.0f : 0.5f);
        return image;
    };

    // Widths of a 64-step grid and others, so the padlock falls on different places within a
    // pixel; one look draws them all in turn, as a grid's look does.
    KRSequencerSliderLAF look;
    for (bool inRange : {true, false})
        for (int width : {15, 16, 7, 31, 50, 200, 15})
        {
            const auto kept = StepBar(width, 161, 0.0, 1, inRange, true, &look).render();

            const auto direct = drawnInPlace(width, 161, inRange);
            int largest = 0;
            for (int y = 0; y < 161; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const auto a = kept.getPixelAt(x, y), b = direct.getPixelAt(x, y);
                    largest = std::max(
                        {largest, std::abs(a.getAlpha() - b.getAlpha()), std::abs(a.getRed() - b.getRed())});
                }
            EXPECT_LE(largest, 1) << width << " px, in range " << inRange;
        }
}
