/*
 * Runs one set of mouse-gesture checks against both KRDrawableButton and KRTextButton, so the two
 * types must behave alike. Counted holds a button with toggling on and counters for its click,
 * down and up callbacks. Each check builds fresh instances and sends synthetic events from
 * KRUiTest::mouseAt straight into mouseDown, mouseDrag and mouseUp. The checks cover right presses
 * the button lets go, marked through the rightClickIgnoredProps property, and triggering on mouse
 * down. They also cover drags, release outside the bounds, and a click handler that deletes its
 * own button. The last test traces how KRDrawableButton derives its image rectangle from padding
 * and offset percentages.
 */
#include "core/KRGlobal.h"
#include "support/KRUiTestHelpers.h"
#include "ui/toolkit/KRDrawableButton.h"
#include "ui/toolkit/KRTextButton.h"

#include <gtest/gtest.h>

using KRUiTest::leftButton;
using KRUiTest::mouseAt;
using KRUiTest::rightButton;

namespace
{
/** A shared button made ready for a gesture, with its callbacks counted. */
template <typename ButtonType> struct Counted
{
    // Bounds of 60 x 30 put `inside` (30, 15) at the centre and `outside` (200, 15) far past the
    // right edge; with toggling on, a handled click shows up in getToggleState.
    Counted()
    {
        button.setBounds(0, 0, 60, 30);
        button.setVisible(true);
        button.setClickingTogglesState(true);
        button.onClick = [this] { ++clicks; };
        button.onMouseDown = [this] { ++downs; };
        button.onMouseUp = [this] { ++ups; };
    }

    // Reads the mark the button sets on a right press it lets go; an absent property converts to
    // false.
    bool ignoredFlag() const { return button.getProperties()[KRGlobal::rightClickIgnoredProps]; }

    ButtonType button;
    int clicks = 0, downs = 0, ups = 0;
};

const juce::Point<float> inside{30.0f, 15.0f};
const juce::Point<float> outside{200.0f, 15.0f};

template <typename ButtonType> void checkPressAndRelease()
{
    struct Case
    {
        bool right;
        bool ignoreRightClick;
        bool handled;
    };
    // Each row is: right button, ignoreRightClick, and whether the press is handled. Only a right
    // press on a button that ignores right clicks goes unhandled; a left press is handled whatever
    // the flag says.
    const Case cases[] = {
        {false, true, true}, {false, false, true}, {true, true, false}, {true, false, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "right " << c.right << ", ignoreRightClick " << c.ignoreRightClick);
        // A fresh button per row, so counts, toggle state and the mark cannot carry over from the
        // row before.
        Counted<ButtonType> b;
        b.button.ignoreRightClick = c.ignoreRightClick;
        const auto mods = c.right ? rightButton : leftButton;

        b.button.mouseDown(mouseAt(b.button, inside, mods));
        EXPECT_EQ(b.button.isDown(), c.handled);
        // An unhandled press is marked instead of acted on, so the mark is always the opposite of
        // handled.
        EXPECT_EQ(b.ignoredFlag(), !c.handled);
        EXPECT_EQ(b.downs, c.handled ? 1 : 0);

        b.button.mouseUp(mouseAt(b.button, inside, mods));
        // A handled press and release toggles from false to true and fires each callback once; an
        // ignored one fires none and leaves the state false.
        EXPECT_EQ(b.button.getToggleState(), c.handled);
        EXPECT_EQ(b.clicks, c.handled ? 1 : 0);
        EXPECT_EQ(b.ups, c.handled ? 1 : 0);

        // The next left press clears the mark.
        b.button.mouseDown(mouseAt(b.button, inside, leftButton));
        EXPECT_FALSE(b.ignoredFlag());
    }
}

template <typename ButtonType> void checkAnIgnoredPressClicksNothingOnMouseDown()
{
    Counted<ButtonType> b;
    // Triggering on mouse down with a short repeat speed would click inside mouseDown itself, so
    // the ignored right press has to be stopped before that point.
    b.button.setTriggeredOnMouseDown(true);
    b.button.setRepeatSpeed(10, 10);

    b.button.mouseDown(mouseAt(b.button, inside, rightButton));
    EXPECT_EQ(b.clicks, 0);
    EXPECT_FALSE(b.button.getToggleState());

    // The left press that follows proves the setup does click on down: exactly one click.
    b.button.mouseDown(mouseAt(b.button, inside, leftButton));
    EXPECT_EQ(b.clicks, 1);
}

template <typename ButtonType> void checkDrags()
{
    // Synthetic events are never over the button, so a drag that reaches juce::Button lifts it.
    Counted<ButtonType> b;
    // With right clicks accepted the right press is handled, yet its drag is still kept from
    // juce::Button, so the button stays down; the left drag below is passed on and lifts it.
    b.button.ignoreRightClick = false;
    b.button.mouseDown(mouseAt(b.button, inside, rightButton));
    b.button.mouseDrag(mouseAt(b.button, inside, rightButton));
    EXPECT_TRUE(b.button.isDown()) << "a right drag reached juce::Button";

    b.button.mouseUp(mouseAt(b.button, inside, rightButton));
    b.button.mouseDown(mouseAt(b.button, inside, leftButton));
    b.button.mouseDrag(mouseAt(b.button, inside, leftButton));
    EXPECT_FALSE(b.button.isDown()) << "a left drag did not reach juce::Button";
}

template <typename ButtonType> void checkReleaseOutside()
{
    Counted<ButtonType> b;
    // Dragged to x 200 and released there: the down and up callbacks each fire once, but there is
    // no click and no toggle.
    b.button.mouseDown(mouseAt(b.button, inside, leftButton));
    b.button.mouseDrag(mouseAt(b.button, outside, leftButton));
    b.button.mouseUp(mouseAt(b.button, outside, leftButton));

    EXPECT_EQ(b.clicks, 0);
    EXPECT_FALSE(b.button.getToggleState());
    EXPECT_EQ(b.downs, 1);
    EXPECT_EQ(b.ups, 1);
}

template <typename ButtonType> void checkAClickHandlerMayDeleteTheButton()
{
    // Owned by a unique_ptr so the click handler can destroy the button while mouseUp is still
    // running.
    auto button = std::make_unique<ButtonType>();
    button->setBounds(0, 0, 60, 30);
    button->setVisible(true);
    int ups = 0;
    button->onClick = [&button] { button.reset(); };
    button->onMouseUp = [&ups] { ++ups; };

    button->mouseDown(mouseAt(*button, inside, leftButton));
    // A raw pointer makes the call, because the unique_ptr is emptied during it.
    auto* raw = button.get();
    raw->mouseUp(mouseAt(*raw, inside, leftButton));
    EXPECT_EQ(button, nullptr);
    // onMouseUp must not run once the click has deleted the button, so the up count stays at zero.
    EXPECT_EQ(ups, 0);
}

template <typename ButtonType> void checkAll()
{
    checkPressAndRelease<ButtonType>();
    checkAnIgnoredPressClicksNothingOnMouseDown<ButtonType>();
    checkDrags<ButtonType>();
    checkReleaseOutside<ButtonType>();
    checkAClickHandlerMayDeleteTheButton<ButtonType>();
}
} // namespace

TEST(KRButtonGestures, ADrawableButtonLeavesIgnoredRightPressesAlone)
{
    checkAll<KRDrawableButton>();
}

TEST(KRButtonGestures, ATextButtonLeavesIgnoredRightPressesAlone)
{
    checkAll<KRTextButton>();
}

TEST(KRDrawableButton, PlacesItsImageByPaddingAndOffsets)
{
    struct Case
    {
        int w, h, padding, offsetX, offsetY;
        juce::Rectangle<float> expected;
    };
    // The image is the centred square of side min(w, h), moved by offsetX percent of the width and
    // offsetY percent of the height, then cut by padding percent of the side on each edge. For 100
    // x 40 at padding 36, the square (30, 0, 40, 40) loses 14.4 per edge, leaving 11.2 at (44.4,
    // 14.4). Padding 60 would take 24 per edge, so the size stops at 0 at (54, 24).
    const Case cases[] = {
        {50, 50, 36, 0, 0, {18.0f, 18.0f, 14.0f, 14.0f}},
        {100, 40, 36, 0, 0, {44.4f, 14.4f, 11.2f, 11.2f}},
        {100, 40, 0, 10, -25, {40.0f, -10.0f, 40.0f, 40.0f}},
        {100, 40, 60, 0, 0, {54.0f, 24.0f, 0.0f, 0.0f}}, // padding larger than half: no room
    };

    for (const auto& c : cases)
    {
        KRDrawableButton button;
        button.setSize(c.w, c.h);
        button.imagePaddingPercent = c.padding;
        button.imageOffsetXPercent = c.offsetX;
        button.imageOffsetYPercent = c.offsetY;

        const auto r = button.getImageBounds();
        EXPECT_NEAR(r.getX(), c.expected.getX(), 1e-4f) << c.w << "x" << c.h;
        EXPECT_NEAR(r.getY(), c.expected.getY(), 1e-4f) << c.w << "x" << c.h;
        EXPECT_NEAR(r.getWidth(), c.expected.getWidth(), 1e-4f) << c.w << "x" << c.h;
        EXPECT_NEAR(r.getHeight(), c.expected.getHeight(), 1e-4f) << c.w << "x" << c.h;
    }
}
