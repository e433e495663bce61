#include "support/KRUiTestHelpers.h"
#include "ui/toolkit/KRPaint.h"

#include <gtest/gtest.h>

TEST(KRPaint, ARealShadowShowsAroundTheEdgesOnly)
{
    krk::DropShadow shadow(juce::Colours::black, 8, {0, 10});
    const juce::Rectangle<float> card(50.0f, 50.0f, 100.0f, 200.0f);

    const auto image =
        KRUiTest::draw(300, 300, [&](juce::Graphics& g) { KRPaint::realShadow(g, shadow, card, 10.0f); });

    // The path: inset by 1.4 % of the height (2.8) and lowered by 10 x 0.5 % of it, so 52.8 to
    // 147.2 across and 62.8 to 257.2 down; the shadow's offset lowers it 10 more. The middle
    // left out is (75, 75, 50, 150).
    EXPECT_EQ(shadow.getImage().getBounds(), juce::Rectangle<int>(0, 0, 96 + 18, 196 + 18));
    EXPECT_EQ(image.getPixelAt(100, 150).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(65, 150), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(65, 90), juce::Colours::black);
    EXPECT_GT(image.getPixelAt(100, 270).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(100, 40).getAlpha(), 0);
}
