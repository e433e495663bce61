/*
 * Tests that a KRControlButton starts with its name, toggling, cursor and colours, and how it
 * draws. The drawing tests cover its pill and green name, which show only while it is on. Others
 * check the name's place right of the icon, its fading when disabled, the icon moving as the text
 * size grows, and right presses being left alone. Buttons come from makeButton, are painted with
 * render, and are judged by counting pixels of exact colours or reading alpha values.
 */
#include "core/KRColours.h"
#include "core/KRGlobal.h"
#include "ui/panels/KRControlButton.h"
#include "ui/panels/KRPanelTestSupport.h"
#include "ui/toolkit/KRImages.h"

#include <gtest/gtest.h>

using KRPanelTest::drawnArea;
using KRPanelTest::fitsCentred;
using KRPanelTest::ScopedTextSize;
using KRUiTest::countPixels;
using KRUiTest::leftButton;
using KRUiTest::mouseAt;
using KRUiTest::render;
using KRUiTest::rightButton;

namespace
{
/** A control button as the control panel makes one: a toggling mode or a momentary action. */
std::unique_ptr<KRControlButton> makeButton(bool toggles, int w = 164, int h = 42)
{
    auto& images = KRImages::images();
    auto button = std::make_unique<KRControlButton>(toggles ? "REMIX" : "RESET");
    auto* normal = images.get(toggles ? "remixdef" : "resetdef");
    auto* on = images.get(toggles ? "remixon" : "reset_on");
    // A toggling button gets its lit image only as the on-state image, so it shows only while
    // toggled on. A momentary one gets it only as the down image, so it shows only while held.
    button->setImages(normal, nullptr, toggles ? nullptr : on, nullptr, on);
    if (!toggles)
    {
        // With both backgrounds transparent, a held momentary button shows no pill, only its green
        // name (the "action, held" case below).
        button->setColour(juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
        button->setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    }
    button->setToggleable(toggles);
    button->setClickingTogglesState(toggles);
    button->setBounds(0, 0, w, h);
    button->setVisible(true);
    return button;
}

/** The highest alpha of the pixels in one area of the picture. */
int maxAlphaIn(const juce::Image& image, juce::Rectangle<int> area)
{
    // Starting at 0 makes an empty area give 0.
    int alpha = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            alpha = juce::jmax(alpha, (int)image.getPixelAt(x, y).getAlpha());
    return alpha;
}
} // namespace

TEST(KRControlButton, StartsAsAToggleWithItsNameAndColours)
{
    KRControlButton button("RANDOM");
    EXPECT_EQ(button.getName(), "RANDOM");
    EXPECT_TRUE(button.getClickingTogglesState());
    EXPECT_TRUE(button.ignoreRightClick);
    EXPECT_EQ(button.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ(button.findColour(juce::DrawableButton::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ(button.findColour(juce::DrawableButton::backgroundOnColourId), KRColours::mainLightGrayDarker);
    EXPECT_EQ(button.findColour(juce::DrawableButton::textColourId), KRColours::whiteInactiveText);
    EXPECT_EQ(button.findColour(juce::DrawableButton::textColourOnId), KRColours::greenControl);
    EXPECT_EQ(&button.getLookAndFeel(), &button.lookAndFeel);
}

TEST(KRControlButton, ShowsAPillAndAGreenNameOnlyWhileOn)
{
    // A toggling button is on while lit; a momentary one while held, and a held toggling one is
    // not on until released.
    struct Case
    {
        const char* what;
        bool toggles, lit, held;
        bool pill, green;
    };
    const Case cases[] = {
        {"mode, off", true, false, false, false, false},
        {"mode, lit", true, true, false, true, true},
        {"mode, held", true, false, true, false, false},
        {"action, idle", false, false, false, false, false},
        {"action, held", false, false, true, false, true},
    };

    // Each case gets a fresh button, so a press or toggle from one case never carries into the
    // next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto button = makeButton(c.toggles);
        button->setToggleState(c.lit, juce::dontSendNotification);
        if (c.held)
            button->mouseDown(mouseAt(*button, {80.0f, 20.0f}, leftButton));

        // The look-and-feel's own answer must agree with the picture: on whenever a pill or a
        // green name is drawn.
        EXPECT_EQ(KRControlButtonLAF::isShownOn(*button), c.pill || c.green);
        const auto picture = render(*button);
        // The counts match exact colours. Over 1000 pixels of the pill colour means a filled pill
        // in the 164 x 42 picture, while the name colours need only more than 10.
        EXPECT_EQ(countPixels(picture, KRColours::mainLightGrayDarker) > 1000, c.pill);
        EXPECT_EQ(countPixels(picture, KRColours::greenControl) > 10, c.green);
        EXPECT_EQ(countPixels(picture, KRColours::whiteInactiveText) > 10, !c.green);

        // The pill's ends are half circles: the corners stay clear.
        EXPECT_EQ(picture.getPixelAt(0, 0).getAlpha(), 0);
        // (163, 41) is the bottom-right pixel of the default 164 x 42 button.
        EXPECT_EQ(picture.getPixelAt(163, 41).getAlpha(), 0);
    }
}

TEST(KRControlButton, WritesItsNameRightOfTheIconAndFadesItWhenDisabled)
{
    auto button = makeButton(true);
    auto picture = render(*button);
    int leftmost = picture.getWidth();
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt(x, y) == KRColours::whiteInactiveText)
                leftmost = juce::jmin(leftmost, x);
    // 0.13 * 164 is 21.32, cast to 21, so the leftmost pixel of the white name must lie at x 22 or
    // beyond.
    EXPECT_GT(leftmost, (int)(0.13f * 164.0f)) << "the name starts right of 0.13 W";

    juce::Component parent;
    parent.addAndMakeVisible(*button);
    // Disabling the parent is enough: the button counts as disabled through its parent and is
    // painted that way.
    parent.setEnabled(false);
    picture = render(*button);
    // Right of the icon only the name is drawn, at 40 % of its alpha.
    const auto alpha = maxAlphaIn(picture, {90, 0, 74, 42});
    // 40 % of 255 is 102, which falls inside the accepted range 0x60 to 0x67 (96 to 103).
    EXPECT_GE(alpha, 0x60);
    EXPECT_LE(alpha, 0x67);
}

TEST(KRControlButton, MovesItsIconLeftAsTheTextGrows)
{
    // The control panel's button size at 1035 x 152.
    const int w = 82, h = 21;
    const struct
    {
        int extra;
        // Each 10 of extra text size moves the icon 1.435 px left: 0.82, then -0.615, then -2.05.
        float x;
    } cases[] = {{0, 0.82f}, {10, -0.615f}, {20, -2.05f}};

    auto button = makeButton(true, w, h);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.extra);
        ScopedTextSize size(c.extra);
        // The icon is half the button in each side (41 x 10.5 of 82 x 21) and centred in height:
        // (21 - 10.5) / 2 = 5.25.
        const juce::Rectangle<float> target{c.x, 5.25f, 41.0f, 10.5f};
        EXPECT_EQ(button->getImageBounds(), target);

        // Painting refits the icon to the current text size, whatever the last layout used.
        render(*button);
        // Asserted, so that a missing image stops the case before drawnArea dereferences it.
        ASSERT_NE(button->getCurrentImage(), nullptr);
        EXPECT_TRUE(fitsCentred(drawnArea(*button->getCurrentImage()), target))
            << drawnArea(*button->getCurrentImage()).toString();
    }
}

TEST(KRControlButton, LeavesRightPressesToTheLearnMenu)
{
    auto button = makeButton(true);
    int downs = 0, ups = 0;
    button->onMouseDown = [&downs] { ++downs; };
    button->onMouseUp = [&ups] { ++ups; };

    // A right click must neither toggle the button nor reach its mouse callbacks; it only marks
    // the press as ignored in the button's properties.
    KRUiTest::click(*button, {80.0f, 20.0f}, rightButton);
    EXPECT_TRUE((bool)button->getProperties()[KRGlobal::rightClickIgnoredProps]);
    EXPECT_FALSE(button->getToggleState());
    EXPECT_EQ(downs + ups, 0);

    // A following left press clears that mark and reaches onMouseDown again.
    button->mouseDown(mouseAt(*button, {80.0f, 20.0f}, leftButton));
    EXPECT_FALSE((bool)button->getProperties()[KRGlobal::rightClickIgnoredProps]);
    EXPECT_EQ(downs, 1);
}
