/*
 * Rendering tests for the sequencer page's widgets: multi-button and multi-text-button columns,
 * the sequencer button look, the multi-state button and the shift arrow. Each test builds a widget
 * at a fixed size, renders it to an image, and checks layout values or pixels. inkOf and nearInkOf
 * reduce an image to the bounding box of one colour, exact or near, which lets text and images be
 * located without knowing glyph shapes. LookedTextButton gives each text-button test a button with
 * its own KRSequencerButtonLAF and known fill colours.
 */
#include "core/KRColours.h"
#include "ui/panels/KRMultiButton.h"
#include "ui/panels/KRMultiStateButton.h"
#include "ui/panels/KRMultiTextButton.h"
#include "ui/panels/KRSequencerButtonLAF.h"
#include "ui/panels/KRPanelTestSupport.h"
#include "ui/panels/KRShiftComponent.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRImages.h"

#include <gtest/gtest.h>

using KRPanelTest::drawnArea;
using KRPanelTest::fitsCentred;
using KRPanelTest::isSolid;
using KRUiTest::countPixels;
using KRUiTest::render;

namespace
{
/** The bounding box of the pixels of one exact colour, or an empty rectangle. */
juce::Rectangle<int> inkOf(const juce::Image& image, juce::Colour colour)
{
    // An empty rectangle means nothing has been found yet. The first match starts a 1x1 box and
    // later matches are unioned in. For example, hits at (2,3) and (5,1) give the box (2,1,4,3).
    juce::Rectangle<int> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y) == colour)
                ink = ink.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : ink.getUnion({x, y, 1, 1});
    return ink;
}

/** The bounding box of the pixels whose colour is close to this one (antialiased text). */
juce::Rectangle<int> nearInkOf(const juce::Image& image, juce::Colour colour)
{
    juce::Rectangle<int> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            // Only fully opaque pixels within 39 of the colour on every channel count. Translucent
            // edge pixels are skipped even when their colour is close.
            if (p.getAlpha() == 255 && std::abs(p.getGreen() - colour.getGreen()) < 40 &&
                std::abs(p.getRed() - colour.getRed()) < 40 && std::abs(p.getBlue() - colour.getBlue()) < 40)
                ink = ink.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : ink.getUnion({x, y, 1, 1});
        }
    return ink;
}

/** A text button on a given look, in its own grey box. */
struct LookedTextButton
{
    LookedTextButton(const juce::String& name, const juce::String& text, int w, int h) : button(name)
    {
        button.setButtonText(text);
        button.setColour(juce::TextButton::buttonColourId, KRColours::mainLightGrayMid);
        button.setColour(juce::TextButton::buttonOnColourId, KRColours::mainLightGrayDarker);
        // The look is declared before the button, so it is built first. The destructor detaches
        // the look before either member is destroyed.
        button.setLookAndFeel(&look);
        button.setBounds(0, 0, w, h);
    }
    ~LookedTextButton() { button.setLookAndFeel(nullptr); }

    KRSequencerButtonLAF look;
    juce::TextButton button;
};
} // namespace

//==============================================================================
TEST(KRMultiButton, StacksItsButtonsAndSizesTheirIconsToAThirdOfTheirCell)
{
    struct Case
    {
        int count, w, h;
        std::vector<juce::Rectangle<int>> bounds;
    };
    // Each case lists the expected bounds of every button, top to bottom. With 3 buttons in 76 px,
    // the library's rounding gives heights of 25, 25 and 26.
    const Case cases[] = {
        {1, 34, 38, {{0, 0, 34, 38}}},
        {3, 30, 76, {{0, 0, 30, 25}, {0, 25, 30, 25}, {0, 50, 30, 26}}}, // the library's rounding
        {3, 90, 228, {{0, 0, 90, 76}, {0, 76, 90, 76}, {0, 152, 90, 76}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " buttons at " << c.w << "x" << c.h);
        KRMultiButton column(c.count);
        for (auto& button : column.buttons)
            button->setImages(KRImages::images().get("lockdef"));
        column.setSize(c.w, c.h);
        render(column);

        for (int i = 0; i < c.count; ++i)
        {
            const auto& button = *column.buttons[(size_t)i];
            EXPECT_EQ(button.getBounds(), c.bounds[(size_t)i]);

            const auto area = column.getIconArea(i);
            // The icon area is 0.35 of the column width and 0.35 of one cell's height. For
            // example, 30x76 with 3 buttons gives 10.5 by 0.35 x 76 / 3, about 8.87.
            EXPECT_FLOAT_EQ(area.getWidth(), 0.35f * (float)c.w);
            EXPECT_FLOAT_EQ(area.getHeight(), 0.35f * (float)c.h / (float)c.count);
            EXPECT_EQ(area.getCentre(), button.getLocalBounds().toFloat().getCentre());
            ASSERT_NE(button.getCurrentImage(), nullptr);
            // ImageFitted keeps the icon's aspect ratio, so the drawn image only has to touch the
            // area on one axis, which is what fitsCentred checks.
            EXPECT_TRUE(fitsCentred(drawnArea(*button.getCurrentImage()), area));
        }
    }
}

TEST(KRMultiButton, ButtonsStartWithTheirColoursAndTheColumnsLook)
{
    KRMultiButton column(2);
    for (auto& button : column.buttons)
    {
        EXPECT_EQ(button->getName(), "Button");
        EXPECT_EQ(button->getStyle(), juce::DrawableButton::ImageFitted);
        EXPECT_EQ(&button->getLookAndFeel(), &column.lookAndFeel);
        EXPECT_EQ(button->findColour(juce::DrawableButton::backgroundOnColourId),
                  KRColours::mainLightGrayDarker);
        EXPECT_EQ(button->findColour(juce::DrawableButton::backgroundColourId), KRColours::mainLightGray);
    }

    // The library's drawable-button look fills each button by its toggle state.
    column.setSize(20, 40);
    column.buttons[1]->setToggleState(true, juce::dontSendNotification);
    const auto image = render(column);
    // With a 40 px column of two buttons, y 5 falls in the first button, which is off, and y 35 in
    // the second, which is on.
    EXPECT_EQ(image.getPixelAt(10, 5), KRColours::mainLightGray);
    EXPECT_EQ(image.getPixelAt(10, 35), KRColours::mainLightGrayDarker);
}

TEST(KRMultiTextButton, StacksItsTextButtonsWithEqualHeights)
{
    KRMultiTextButton column(2);
    column.setSize(56, 76);

    // Two buttons in 76 px get 38 px each, the second starting where the first ends.
    EXPECT_EQ(column.buttons[0]->getBounds(), juce::Rectangle<int>(0, 0, 56, 38));
    EXPECT_EQ(column.buttons[1]->getBounds(), juce::Rectangle<int>(0, 38, 56, 38));
    for (auto& button : column.buttons)
    {
        EXPECT_TRUE(button->getButtonText().isEmpty());
        EXPECT_EQ(&button->getLookAndFeel(), &column.lookAndFeel);
    }
}

//==============================================================================
TEST(KRSequencerButtonLAF, GivesBypassItsOwnCornerAndFace)
{
    struct Case
    {
        const char* name;
        int textLayout;
        bool bypassShape;
        float fontFactor;
    };
    // Only the exact name "Bypass" gets the bypass shape and a gothic bold font at 0.12 of the
    // height, in either layout. Any other name, including "bypass", uses bold at 0.2 in layout 0
    // and 0.1 in layout 1.
    const Case cases[] = {
        {"Bypass", 0, true, 0.12f}, {"Bypass", 1, true, 0.12f}, {"bypass", 0, false, 0.2f},
        {"", 0, false, 0.2f},       {"", 1, false, 0.1f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "\"" << c.name << "\", layout " << c.textLayout);
        LookedTextButton b(c.name, "", 40, 100);
        b.look.textLayout = c.textLayout;
        const auto image = render(b.button);

        EXPECT_TRUE(isSolid(image, 0, 0)) << "top-left corner square";
        EXPECT_TRUE(isSolid(image, 0, 99)) << "bottom corners square";
        EXPECT_TRUE(isSolid(image, 39, 99));
        // The top-right corner is the only one that differs: it is cut away, with alpha under 128,
        // only for the bypass shape.
        EXPECT_EQ(image.getPixelAt(39, 0).getAlpha() < 128, c.bypassShape) << "top-right corner";
        EXPECT_TRUE(isSolid(image, 36, 3)) << "a 6-px corner";

        // The font is requested for a height of 100, so the expected fonts are scaled from 100 by
        // the case's factor.
        const auto font = b.look.getTextButtonFont(b.button, 100);
        const auto expected = c.bypassShape ? KRFonts::fonts().gothicBold(100.0f * c.fontFactor)
                                            : KRFonts::fonts().bold(100.0f * c.fontFactor, 0.1f);
        EXPECT_EQ(font.getTypefaceName(), expected.getTypefaceName());
        EXPECT_FLOAT_EQ(font.getHeight(), expected.getHeight());
    }
}

TEST(KRSequencerButtonLAF, HalvesTheFillOfADisabledButtonButNotItsText)
{
    struct Case
    {
        bool buttonEnabled, parentEnabled;
    };
    // The button can be disabled on its own or through its parent. Both cases must halve the fill
    // alpha, and the enabled case keeps it whole.
    for (const auto& c : {Case{true, true}, Case{false, true}, Case{true, false}})
    {
        SCOPED_TRACE(testing::Message() << "button " << c.buttonEnabled << ", parent " << c.parentEnabled);
        juce::Component parent;
        LookedTextButton b("", "ON", 80, 40);
        parent.setSize(80, 40);
        parent.addAndMakeVisible(b.button);
        b.button.setEnabled(c.buttonEnabled);
        parent.setEnabled(c.parentEnabled);

        const auto image = render(b.button);
        const bool enabled = c.buttonEnabled && c.parentEnabled;
        const auto fill = KRColours::mainLightGrayMid.withMultipliedAlpha(enabled ? 1.0f : 0.5f);
        // Pixel (2,2) lies in the fill, away from the text, so its alpha reflects only the fill.
        EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), fill.getAlpha());
        EXPECT_FALSE(nearInkOf(image, KRColours::whiteActiveText).isEmpty()) << "the text keeps its colour";
    }
}

TEST(KRSequencerButtonLAF, LightsTheTextWhileDownOrOn)
{
    for (const bool on : {false, true})
    {
        LookedTextButton b("", "MONO", 80, 60);
        b.button.setToggleState(on, juce::dontSendNotification);
        const auto image = render(b.button);
        // Toggling the button on swaps the text from white to green. The other colour must be
        // entirely absent, not just outnumbered.
        const auto lit = on ? KRColours::greenControl : KRColours::whiteActiveText;
        const auto unlit = on ? KRColours::whiteActiveText : KRColours::greenControl;
        EXPECT_GT(countPixels(image, lit), 10) << "on " << on;
        EXPECT_EQ(countPixels(image, unlit), 0) << "on " << on;
    }
}

TEST(KRSequencerButtonLAF, TurnsTheTextAndShortensItToTwiceTheWidth)
{
    // Capital I's: every glyph is a full-height bar, so only an ellipsis leaves small marks.
    const juce::String longText = juce::String::repeatedString("I", 60);

    // Turned a quarter turn counter-clockwise: the text runs up the button, centred, at most
    // twice the width long, and ends (at the top) in an ellipsis.
    LookedTextButton turned("", longText, 30, 200);
    turned.look.textLayout = 1;
    const auto image = render(turned.button);
    const auto ink = nearInkOf(image, KRColours::whiteActiveText);
    ASSERT_FALSE(ink.isEmpty());
    // The text may be at most twice the 30 px width, 60 px, while still being longer than 40 px.
    EXPECT_LE(ink.getHeight(), 60);
    EXPECT_GT(ink.getHeight(), 40) << "the shortened text still fills its box";
    // The centre line of the 200 px tall button is at 100, and 4 px of slack allows for glyph
    // rounding.
    EXPECT_NEAR(ink.getCentreY(), 100, 4);

    const auto across = [&image](int top, int bottom)
    {
        return nearInkOf(image.getClippedImage({0, top, 30, bottom - top}), KRColours::whiteActiveText)
            .getWidth();
    };
    // Since every letter is a full-width bar, the top 5 rows are narrower than half the middle's
    // width only if they hold ellipsis dots.
    EXPECT_LT(across(ink.getY(), ink.getY() + 5), across(ink.getCentreY() - 3, ink.getCentreY() + 3) / 2)
        << "dots at the top end";
    EXPECT_GT(across(ink.getBottom() - 5, ink.getBottom()),
              across(ink.getCentreY() - 3, ink.getCentreY() + 3) / 2)
        << "letters at the bottom start";

    // Horizontal: cut to the button's width without an ellipsis, so the last marks are letters.
    LookedTextButton flat("", longText, 120, 100);
    const auto flatImage = render(flat.button);
    const auto flatInk = nearInkOf(flatImage, KRColours::whiteActiveText);
    ASSERT_FALSE(flatInk.isEmpty());
    const auto tall = [&flatImage](int left) {
        return nearInkOf(flatImage.getClippedImage({left, 0, 5, 100}), KRColours::whiteActiveText)
            .getHeight();
    };
    // In the last 5 px of the flat text, the ink is taller than half the text height, so it ends
    // in a letter bar, not in dots.
    EXPECT_GT(tall(flatInk.getRight() - 5), flatInk.getHeight() / 2);

    // Any other layout draws no text.
    LookedTextButton none("", "TEXT", 80, 40);
    // Layout values 0 and 1 draw text. Layout 2 stands in for every other value, which draws none.
    none.look.textLayout = 2;
    EXPECT_TRUE(nearInkOf(render(none.button), KRColours::whiteActiveText).isEmpty());
}

//==============================================================================
TEST(KRMultiStateButton, DrawsTheImageOfItsStateStretchedIntoTheMiddle)
{
    // This builds a 10x10 solid square, so stretching it into any box shows where the button
    // placed the image.
    const auto solid = [](juce::Colour colour)
    {
        auto rectangle = std::make_unique<juce::DrawableRectangle>();
        rectangle->setRectangle(juce::Parallelogram<float>(juce::Rectangle<float>(0.0f, 0.0f, 10.0f, 10.0f)));
        rectangle->setFill(colour);
        return rectangle;
    };

    KRMultiStateButton button(3);
    EXPECT_EQ(button.activeImages.size(), 3u);
    EXPECT_EQ(button.inactiveImages.size(), 3u);
    button.activeImages[1] = solid(juce::Colours::red);
    button.inactiveImages[1] = solid(juce::Colours::blue);
    button.setSize(40, 80);
    EXPECT_EQ(button.button->getBounds(), button.getLocalBounds());

    struct Case
    {
        int state;
        bool active;
        juce::Colour image;
    };
    const Case cases[] = {{1, true, juce::Colours::red},
                          {1, false, juce::Colours::blue},
                          {0, true, juce::Colours::transparentBlack},
                          {2, false, juce::Colours::transparentBlack}};

    for (const auto& c : cases)
    {
        button.state = c.state;
        button.active = c.active;
        const auto image = render(button);

        if (c.image.isTransparent())
        {
            // States 0 and 2 were never given images, so every pixel of the 40x80 button is the
            // grey fill.
            EXPECT_EQ(countPixels(image, KRColours::mainLightGrayMid), 40 * 80) << "only the grey fill";
        }
        else
        {
            // The square image is placed in a 20x20 box centred in the 40x80 button: x = (40 - 20)
            // / 2 = 10, y = (80 - 20) / 2 = 30. The rest stays grey.
            EXPECT_EQ(inkOf(image, c.image), juce::Rectangle<int>(10, 30, 20, 20));
            EXPECT_EQ(countPixels(image, KRColours::mainLightGrayMid), 40 * 80 - 20 * 20);
        }
    }
}

//==============================================================================
TEST(KRShiftComponent, PointsItsChevronOutwardsOnABoxRoundedTowardsThePage)
{
    struct Case
    {
        bool isLeft;
        juce::Rectangle<float> image;
    };
    // 16 x 48: a square of side 48 - 2 x 19.2 at (16 - 48) / 2 + 19.2, moved 1.6 px out.
    const Case cases[] = {{true, {1.6f, 19.2f, 9.6f, 9.6f}}, {false, {4.8f, 19.2f, 9.6f, 9.6f}}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.isLeft ? "left" : "right");
        KRShiftComponent arrow(c.isLeft);
        arrow.setSize(16, 48);
        // The left arrow's box is rounded on its right side, towards the page, and the right
        // arrow's box on its left side.
        EXPECT_TRUE(arrow.lookAndFeel.roundRight == c.isLeft);

        const auto r = arrow.getImageBounds();
        EXPECT_NEAR(r.getX(), c.image.getX(), 1e-4f);
        EXPECT_NEAR(r.getY(), c.image.getY(), 1e-4f);
        EXPECT_NEAR(r.getWidth(), c.image.getWidth(), 1e-4f);
        EXPECT_NEAR(r.getHeight(), c.image.getHeight(), 1e-4f);
        ASSERT_NE(arrow.getNormalImage(), nullptr);
        // Disabling must not clear the current image, so a disabled arrow still shows its chevron.
        arrow.setEnabled(false);
        EXPECT_NE(arrow.getCurrentImage(), nullptr) << "a disabled arrow keeps its chevron";
        arrow.setEnabled(true);

        const auto image = render(arrow);
        // The rounded side's corners, at x 15 for the left arrow and x 0 for the right, are mostly
        // transparent. The opposite side's corners are solid.
        const int roundX = c.isLeft ? 15 : 0, squareX = c.isLeft ? 0 : 15;
        EXPECT_EQ(image.getPixelAt(8, 30), juce::Colour(0xFF363640u)); // below the chevron
        EXPECT_TRUE(isSolid(image, squareX, 0));
        EXPECT_TRUE(isSolid(image, squareX, 47));
        EXPECT_LT(image.getPixelAt(roundX, 0).getAlpha(), 128);
        EXPECT_LT(image.getPixelAt(roundX, 47).getAlpha(), 128);
    }
}
