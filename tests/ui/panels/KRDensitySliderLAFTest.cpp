/*
 * Tests the look of one density cell. Cell sets up a vertical bar slider over 1..4, with beat and
 * range properties and the look attached, and renders it alone at 30x24. The tests check which
 * cells get the lighter fill, the free pixel on each side, and the sub-pulse text for each
 * density.
 */
#include "core/KRColours.h"
#include "support/KRUiTestHelpers.h"
#include "ui/panels/KRDensitySliderLAF.h"

#include <gtest/gtest.h>

namespace
{
/** A density cell configured as the grid configures it, rendered alone. */
struct Cell
{
    Cell(int density, bool beat, bool inRange)
    {
        slider.setSliderStyle(juce::Slider::LinearBarVertical);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        // A fully transparent outline, so no box outline is drawn around the cell.
        slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0x00000000u));
        slider.setColour(juce::Slider::textBoxTextColourId, KRColours::whiteActiveText);
        slider.setRange(1.0, 4.0, 1.0);
        slider.setLookAndFeel(&look);
        slider.setSize(30, 24);
        slider.setValue(density, juce::dontSendNotification);
        // The look decides the fill from these two properties, as the tests below show.
        slider.getProperties().set("isBeat", beat);
        slider.getProperties().set("inRange", inRange);
    }

    // Detaches the look before the members go, so the slider never holds a pointer to a destroyed
    // look.
    ~Cell() { slider.setLookAndFeel(nullptr); }

    juce::Image render() { return KRUiTest::render(slider); }

    KRDensitySliderLAF look;
    juce::Slider slider;
};

// Counts pixels brighter than half, which in these cells means the white text.
int brightPixels(const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getBrightness() > 0.5f)
                ++count;
    return count;
}
} // namespace

TEST(KRDensitySliderLAF, OnlyABeatInsideTheRangeIsLighter)
{
    struct Case
    {
        bool beat, inRange;
        juce::Colour fill;
    };
    const Case cases[] = {
        {true, true, KRColours::mainLightGray},
        {true, false, KRColours::mainLightGrayDarker},
        {false, true, KRColours::mainLightGrayDarker},
        {false, false, KRColours::mainLightGrayDarker},
    };

    for (const auto& c : cases)
    {
        const auto image = Cell(1, c.beat, c.inRange).render();
        // (1,0) is the top-left pixel inside the margin and (28,23) the bottom-right one in a
        // 30x24 cell.
        EXPECT_EQ(image.getPixelAt(1, 0), c.fill) << c.beat << c.inRange;
        EXPECT_EQ(image.getPixelAt(28, 23), c.fill) << c.beat << c.inRange;
        // A pixel is left free on each side, so neighbouring cells stand apart.
        EXPECT_EQ(image.getPixelAt(0, 10).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(29, 10).getAlpha(), 0);
    }
}

TEST(KRDensitySliderLAF, NamesTheSubPulses)
{
    EXPECT_EQ(KRDensitySliderLAF::textForDensity(1), "");
    EXPECT_EQ(KRDensitySliderLAF::textForDensity(2), "H");
    EXPECT_EQ(KRDensitySliderLAF::textForDensity(3), "2");
    EXPECT_EQ(KRDensitySliderLAF::textForDensity(4), "3");

    // Density 1 shows no text; the others show different texts in the bright text colour.
    juce::Image images[4];
    for (int d = 1; d <= 4; ++d)
        images[d - 1] = Cell(d, true, true).render();

    // No bright pixels at density 1 also means the lighter beat fill itself stays at or under half
    // brightness.
    EXPECT_EQ(brightPixels(images[0]), 0);
    for (int d = 2; d <= 4; ++d)
        EXPECT_GT(brightPixels(images[d - 1]), 8) << "density " << d;

    // Assumes both images are the same size, which holds because every Cell is 30x24.
    auto differ = [](const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return true;
        return false;
    };
    EXPECT_TRUE(differ(images[1], images[2]));
    EXPECT_TRUE(differ(images[2], images[3]));
}
