#include "core/KRColours.h"
#include "support/KRUiTestHelpers.h"
#include "ui/toolkit/KRBackgroundComponent.h"

#include <gtest/gtest.h>

TEST(KRBackgroundComponent, TakesNoClicksSoTheyReachTheEditor)
{
    juce::Component editor;
    KRBackgroundComponent background;
    editor.setSize(1067, 800);
    editor.setVisible(true);
    editor.addAndMakeVisible(background);
    background.setBounds(editor.getLocalBounds());

    EXPECT_FALSE(background.hitTest(5, 5));
    EXPECT_FALSE(background.hitTest(500, 400));
    EXPECT_EQ(editor.getComponentAt(5, 5), &editor);
}

TEST(KRBackgroundComponent, DrawsADarkFrameAroundARaisedPanelWithItsShadowOnlyInTheBand)
{
    KRBackgroundComponent background;
    background.setSize(1067, 800);
    const auto image = KRUiTest::render(background);

    EXPECT_TRUE(background.isOpaque());
    EXPECT_EQ(image.getPixelAt(2, 400), KRColours::darkSequencerBackground);
    EXPECT_EQ(image.getPixelAt(533, 0), KRColours::darkSequencerBackground);

    // The panel starts 15.66 px in; its gradient runs from the top colour to the bottom one.
    EXPECT_EQ(image.getPixelAt(533, 17), KRColours::mainPanelTopGradient.interpolatedWith(
                                             KRColours::mainPanelBottomGradient, 17.5f / 800.0f));
    EXPECT_NE(image.getPixelAt(533, 17), image.getPixelAt(533, 780));

    // Below the panel's bottom edge the shadow (offset 5 down) darkens the frame.
    EXPECT_NE(image.getPixelAt(533, 787), KRColours::darkSequencerBackground);
    EXPECT_EQ(image.getPixelAt(533, 798), KRColours::darkSequencerBackground);
}
