/*
 * Tests the tooltip look and window: where a tip's box goes relative to the mouse and the screen,
 * how a long tip wraps into lines at most 300 pixels wide, how the box grows with the global extra
 * font height, how it is painted, and when the window offers a tip at all. The placement numbers
 * follow one rule. A box is the text width plus 20 wide, and one line is 30 high with a 15-pixel
 * font. It sits 20 pixels right of the mouse and 10 above it, and is pulled back to 10 pixels
 * inside the screen's right and top edges.
 */
#include "core/KRColours.h"
#include "support/KRUiTestHelpers.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"
#include "ui/toolkit/KRTooltipWindow.h"

#include <gtest/gtest.h>

#include <cmath>

using Rect = juce::Rectangle<int>;

namespace
{
int widthOf(const juce::String& text)
{
    // Rounded up so the widths in the expected boxes are whole pixels that match the look's own.
    return (int)std::ceil(KRTooltipWindow::KRTooltipLAF::tipFont().getStringWidthFloat(text));
}

/** Forces a state of the mouse buttons for the life of the object. */
struct ScopedMouseButtons
{
    // Writes straight into the global modifier state, so code that reads the current buttons sees
    // the forced state until the destructor puts back the saved one.
    explicit ScopedMouseButtons(juce::ModifierKeys mods) : previous(juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = mods;
    }
    ~ScopedMouseButtons() { juce::ModifierKeys::currentModifiers = previous; }

    const juce::ModifierKeys previous;
};
} // namespace

TEST(KRTooltipWindow, BoxesFitTheTextAboveTheMouseAndStayOnTheScreen)
{
    KRTooltipWindow::KRTooltipLAF look;
    const Rect screen(0, 0, 1280, 1024);
    const auto word = widthOf("Tempo");
    ASSERT_EQ((int)KRTooltipWindow::KRTooltipLAF::tipFont().getHeight(), 15);

    struct Case
    {
        const char* where;
        juce::Point<int> mouse;
        Rect box;
    };
    // In the middle, mouse (600, 500) gives x 600 + 20 and y 500 - 30 - 10 = 460. At mouse x 1280
    // - word - 30 the box would end at 1290, so its right side is set 10 inside the edge, at x
    // 1250 - word. At 1280 - word - 40 it ends exactly at 1280 and stays. Near the top 20 - 40 is
    // negative, so y becomes 10.
    const Case cases[] = {
        {"middle", {600, 500}, {620, 500 - 30 - 10, word + 20, 30}},
        {"right edge", {1280 - word - 30, 500}, {1280 - word - 30, 460, word + 20, 30}},
        {"just inside", {1280 - word - 40, 500}, {1280 - word - 20, 460, word + 20, 30}},
        {"top", {600, 20}, {620, 10, word + 20, 30}},
        {"right and top", {1275, 5}, {1280 - word - 30, 10, word + 20, 30}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(look.getTooltipBounds("Tempo", c.mouse, screen), c.box);
    }

    // On a screen that does not start at the origin the limits move with it.
    EXPECT_EQ(look.getTooltipBounds("Tempo", {2070, 110}, {1280, 100, 800, 600}),
              Rect(2080 - word - 30, 110, word + 20, 30));
}

TEST(KRTooltipWindow, ALongTipIsCountedInLinesOfWordsAtMostThreeHundredWide)
{
    KRTooltipWindow::KRTooltipLAF look;
    juce::String text;
    for (int i = 0; i < 40; ++i)
        text << "shuffle ";
    const auto words = widthOf(text.trim());
    ASSERT_GT(words, 900);

    const auto box = look.getTooltipBounds(text, {600, 600}, {0, 0, 1280, 1024});
    // With the 15-pixel font a box is 10 pixels of padding plus 20 per line; the count may run one
    // above the plain width ratio because lines break only between words.
    const auto lines = (box.getHeight() - 10) / 20;

    EXPECT_EQ(box.getWidth(), 300);
    EXPECT_EQ((box.getHeight() - 10) % 20, 0);
    EXPECT_GE(lines, words / 300 + 1);
    EXPECT_LE(lines, words / 300 + 2);
    EXPECT_EQ(box.getY(), 600 - box.getHeight() - 10);

    // Newlines and tabs separate words like blanks; they add no lines of their own.
    EXPECT_EQ(look.getTooltipBounds("Swing\n\tamount", {600, 600}, {0, 0, 1280, 1024}).getHeight(), 30);
}

TEST(KRTooltipWindow, TheTipFontFollowsTheTextSize)
{
    KRTooltipWindow::KRTooltipLAF look;
    auto& settings = KRGlobalSettingsManager::getInstance();
    const auto before = settings.extraFontHeight;

    settings.extraFontHeight = 20;
    const auto box = look.getTooltipBounds("Tempo", {600, 500}, {0, 0, 1280, 1024});
    // Restored straight after the call because the settings object is a shared instance that other
    // tests also read.
    settings.extraFontHeight = before;

    // One line is the font height plus 5, plus 10 padding: 15 gives 30, so a box of 33 means an
    // 18-pixel font.
    EXPECT_EQ(box.getHeight(), 18 + 5 + 10);
}

TEST(KRTooltipWindow, DrawsADarkRoundedBoxWithLightText)
{
    KRTooltipWindow::KRTooltipLAF look;
    const auto image =
        KRUiTest::draw(200, 40, [&look](juce::Graphics& g) { look.drawTooltip(g, "Tempo", 200, 40); });

    EXPECT_EQ(image.getPixelAt(10, 5), KRColours::mainLightGrayDarker);
    EXPECT_GT(image.getPixelAt(100, 0).getAlpha(), 0) << "the outline";
    EXPECT_LT(image.getPixelAt(0, 0).getAlpha(), 0xFF) << "rounded corners";
    EXPECT_GT(KRUiTest::countPixels(image, KRColours::whiteActiveText), 10);
}

TEST(KRTooltipWindow, OffersATipOnlyWhenNothingStandsInTheWay)
{
    juce::SharedResourcePointer<KRTooltipWindow> window;
    // Replaced so the answers do not depend on whether the test process has focus.
    window->isForegroundProcess = [] { return true; };

    juce::TextButton button;
    button.setTooltip("Generate");
    juce::Component plain;

    EXPECT_EQ(window->getTipFor(button), "Generate");
    EXPECT_EQ(window->getTipFor(plain), "") << "not a tooltip client";

    window->active = false;
    EXPECT_EQ(window->getTipFor(button), "") << "switched off";
    window->active = true;

    window->isForegroundProcess = [] { return false; };
    EXPECT_EQ(window->getTipFor(button), "") << "in the background";
    window->isForegroundProcess = [] { return true; };

    {
        ScopedMouseButtons pressed(KRUiTest::leftButton);
        EXPECT_EQ(window->getTipFor(button), "") << "while a button is down";
    }

    // A modal component blocks everything outside it, but not itself or what it holds.
    juce::TextButton modal;
    modal.setTooltip("Modal");
    juce::TextButton inside;
    inside.setTooltip("Inside");
    modal.addAndMakeVisible(inside);
    // Put on the desktop before entering the modal state; enterModalState(false) does not take
    // keyboard focus.
    KRUiTest::OnDesktop shown(modal);
    modal.enterModalState(false);

    EXPECT_EQ(window->getTipFor(button), "");
    EXPECT_EQ(window->getTipFor(modal), "Modal");
    EXPECT_EQ(window->getTipFor(inside), "Inside");

    modal.exitModalState(0);
    // Lets the messages from leaving the modal state be handled before the blocked button is asked
    // again.
    KRMessageLoop::runUntilIdle();
    EXPECT_EQ(window->getTipFor(button), "Generate");
}
