/*
 * Renders a text button drawn by the text-button look and checks which colours come out. The
 * outline and text take their active colours when the button is toggled or held down, and a right
 * press during a left press dims the text but not the box. The background is filled only when
 * switched on, and a button too small for its inset box draws nothing. Each test builds its button
 * through one helper that attaches the look for the helper's lifetime.
 */
#include "core/KRColours.h"
#include "support/KRUiTestHelpers.h"
#include "ui/toolkit/KRTextButton.h"
#include "ui/toolkit/KRTextButtonLAF.h"

#include <gtest/gtest.h>

using KRUiTest::countPixels;
using KRUiTest::leftButton;
using KRUiTest::mouseAt;
using KRUiTest::rightButton;

namespace
{
struct LookedButton
{
    explicit LookedButton(int w = 160, int h = 60)
    {
        button.setLookAndFeel(&laf);
        button.setButtonText("SAVE");
        button.setBounds(0, 0, w, h);
        button.setVisible(true);
    }
    // The look is detached in the destructor body, which runs before either member is destroyed,
    // so the button drops its pointer to the look before the look goes away.
    ~LookedButton() { button.setLookAndFeel(nullptr); }

    KRTextButtonLAF laf;
    KRTextButton button;
};
} // namespace

TEST(KRTextButtonLAF, ActiveColoursFollowTheToggleAndThePress)
{
    struct Case
    {
        bool toggled, pressed;
        bool active;
    };
    // Active when toggled, pressed or both; only the untoggled, unpressed case expects the
    // inactive colours.
    const Case cases[] = {
        {false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};

    for (const auto& c : cases)
    {
        LookedButton b;
        b.laf.fontSizePercent = 40.0f;
        b.button.setToggleState(c.toggled, juce::dontSendNotification);
        if (c.pressed)
            b.button.mouseDown(mouseAt(b.button, {80.0f, 30.0f}, leftButton));

        const auto image = KRUiTest::render(b.button);
        const auto outline =
            c.active ? KRColours::textButtonBackgroundActive : KRColours::textButtonBackgroundInactive;
        const auto text = c.active ? KRColours::whiteActiveText : KRColours::whiteInactiveText;
        const auto other = c.active ? KRColours::whiteInactiveText : KRColours::whiteActiveText;

        SCOPED_TRACE(testing::Message() << "toggled " << c.toggled << ", pressed " << c.pressed);
        EXPECT_GT(countPixels(image, outline), 100);
        EXPECT_GT(countPixels(image, text), 10);
        // Exactly one of the two text colours may appear, so a rendering that mixes them fails
        // here.
        EXPECT_EQ(countPixels(image, other), 0);
        EXPECT_EQ(countPixels(image, KRColours::clearGreen), 0); // no background by default
        EXPECT_EQ(image.getPixelAt(80, 1).getAlpha(), 0);        // the box starts 3 px in
    }
}

TEST(KRTextButtonLAF, AnIgnoredRightPressLeavesTheTextUnlit)
{
    // A left press holds the button down; a right press meanwhile is ignored and marked.
    LookedButton b;
    b.laf.fontSizePercent = 40.0f;
    b.button.mouseDown(mouseAt(b.button, {80.0f, 30.0f}, leftButton));
    ASSERT_GT(countPixels(KRUiTest::render(b.button), KRColours::whiteActiveText), 10);

    // The left press still holds the button down, so only the text should change when the right
    // press is marked.
    b.button.mouseDown(mouseAt(b.button, {80.0f, 30.0f}, rightButton));
    ASSERT_TRUE(b.button.isDown());
    const auto image = KRUiTest::render(b.button);
    EXPECT_EQ(countPixels(image, KRColours::whiteActiveText), 0);
    EXPECT_GT(countPixels(image, KRColours::whiteInactiveText), 10);
    EXPECT_GT(countPixels(image, KRColours::textButtonBackgroundActive),
              100); // the box still shows the press
}

TEST(KRTextButtonLAF, TheBackgroundIsFilledOnlyWhenAsked)
{
    LookedButton b;
    b.laf.drawBackground = true;
    b.laf.drawOutline = false;
    b.laf.backgroundInactive = juce::Colours::red;

    const auto image = KRUiTest::render(b.button);
    // The box starts 3 pixels in on each side of 160 by 60, so its area is 154 by 54; more than
    // half of that must be red.
    EXPECT_GT(countPixels(image, juce::Colours::red), 154 * 54 / 2);
    EXPECT_EQ(countPixels(image, KRColours::textButtonBackgroundInactive), 0);
}

TEST(KRTextButtonLAF, AButtonWithNoRoomForItsBoxDrawsNothing)
{
    // A 6-pixel button leaves a box of zero width and height after the 3-pixel inset on each side,
    // and a 5-pixel one a negative box; neither may draw. The text is emptied and the button
    // toggled so that only the box, in its active state, could show.
    for (const auto size : {5, 6})
    {
        LookedButton b(size, size);
        b.laf.drawBackground = true;
        b.button.setButtonText({});
        b.button.setToggleState(true, juce::dontSendNotification);
        EXPECT_TRUE(KRUiTest::isBlank(KRUiTest::render(b.button))) << size;
    }
}
