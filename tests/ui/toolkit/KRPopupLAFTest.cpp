/*
 * Checks KRPopupLAF: how it sizes menu items, its zero border, transparent background and font,
 * which colours its items draw in for each state, which way its scroll arrows point, and the
 * options it gives combo-box popups. Drawn output is judged by counting pixels of a given colour,
 * or by measuring rows of paint with paintedExtent.
 */
#include "core/KRColours.h"
#include "support/KRUiTestHelpers.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRPopupLAF.h"

#include <gtest/gtest.h>

#include <cmath>

using KRUiTest::countPixels;
using KRUiTest::draw;

namespace
{
/** The first and last rows with any paint, and how wide the paint is on each. */
struct Extent
{
    // Widths of the first and last painted rows; both stay 0 for an image with no paint.
    int topWidth = 0, bottomWidth = 0;
};

// A row's width runs from its leftmost to its rightmost pixel above half alpha, gaps included:
// paint at x=3 and x=9 only gives 7.
Extent paintedExtent(const juce::Image& image)
{
    const auto widthOfRow = [&](int y)
    {
        int first = -1, last = -1;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 128)
            {
                first = first < 0 ? x : first;
                last = x;
            }
        return first < 0 ? 0 : last - first + 1;
    };

    Extent e;
    int top = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (widthOfRow(y) > 0)
        {
            top = top < 0 ? y : top;
            bottom = y;
        }
    // A blank image leaves top at -1, so both widths keep their zero defaults.
    if (top >= 0)
    {
        e.topWidth = widthOfRow(top);
        e.bottomWidth = widthOfRow(bottom);
    }
    return e;
}
} // namespace

TEST(KRPopupLAF, SizesItemsFromTheirTextAndHasNoBorder)
{
    KRPopupLAF look;
    const auto textWidth = [&](const juce::String& t)
    { return (int)std::ceil(look.getPopupMenuFont().getStringWidthFloat(t)); };

    // Seeding w with 7 lets the third call show that w is left untouched once itemWidthFromText is
    // false.
    int w = 7, h = 0;
    look.getIdealPopupMenuItemSize("CLEAR PRESET", false, 30, w, h);
    // With a standard height of 30 the item comes out 45 tall, and with -1 it comes out 50; in
    // both cases the width adds that height to the rounded-up text width.
    EXPECT_EQ(h, 45);
    EXPECT_EQ(w, textWidth("CLEAR PRESET") + 45);

    look.getIdealPopupMenuItemSize("Empty", false, -1, w, h);
    EXPECT_EQ(h, 50);
    EXPECT_EQ(w, textWidth("Empty") + 50);

    look.itemWidthFromText = false;
    w = 7;
    look.getIdealPopupMenuItemSize("CLEAR PRESET", false, 30, w, h);
    EXPECT_EQ(w, 7);

    EXPECT_EQ(look.getPopupMenuBorderSize(), 0);
    EXPECT_EQ(look.getPopupMenuBorderSizeWithOptions({}), 0);
    EXPECT_EQ(look.findColour(juce::PopupMenu::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_FLOAT_EQ(look.getPopupMenuFont().getHeight(), KRFonts::fonts().bold(22.0f).getHeight());
}

TEST(KRPopupLAF, DrawsItemsTickedBrightAndHighlightedDark)
{
    KRPopupLAF look;
    const juce::Rectangle<int> area(0, 0, 200, 45);
    const auto item = [&](bool highlighted, bool ticked)
    {
        return draw(200, 45,
                    [&](juce::Graphics& g)
                    {
                        look.drawPopupMenuItem(g, area, false, true, highlighted, ticked, false, "LEARN MIDI",
                                               {}, nullptr, nullptr);
                    });
    };

    // The highlighted fill covers more than 3000 of the 9000 pixels in the 200 by 45 area.
    EXPECT_GT(countPixels(item(true, false), KRColours::darkSequencerBackground), 3000);
    EXPECT_EQ(countPixels(item(false, false), KRColours::darkSequencerBackground), 0);
    EXPECT_GT(countPixels(item(false, true), KRColours::whiteActiveText), 0);
    EXPECT_EQ(countPixels(item(false, false), KRColours::whiteActiveText), 0);
    EXPECT_GT(countPixels(item(false, false), KRColours::whiteInactiveText), 0);
}

TEST(KRPopupLAF, TheUpArrowIsTheDownArrowTurnedOver)
{
    KRPopupLAF look;
    const auto arrow = [&](bool up)
    { return draw(200, 60, [&](juce::Graphics& g) { look.drawPopupMenuUpDownArrow(g, 200, 60, up); }); };

    // Only the relative widths of the top and bottom rows are compared, so exact pixel sizes do
    // not matter.
    const auto down = paintedExtent(arrow(false));
    const auto up = paintedExtent(arrow(true));

    // A chevron is widest at its open end: the top for the down arrow, the bottom for the up one.
    EXPECT_GT(down.topWidth, down.bottomWidth);
    EXPECT_GT(up.bottomWidth, up.topWidth);
}

TEST(KRPopupLAF, ComboListsOpenDownwardsInTheWindowAtLeastAsWideAsTheBox)
{
    KRPopupLAF look;
    juce::Component window;
    juce::ComboBox box;
    juce::Label label;
    // The box must sit in a window so the options can report that window as their parent.
    window.addAndMakeVisible(box);
    box.setBounds(10, 10, 180, 30);

    const auto options = look.getOptionsForComboBoxPopupMenu(box, label);

    EXPECT_EQ(options.getTargetComponent(), &box);
    EXPECT_EQ(options.getParentComponent(), &window);
    EXPECT_EQ(options.getMinimumWidth(), 180);
    EXPECT_EQ(options.getPreferredPopupDirection(), juce::PopupMenu::Options::PopupDirection::downwards);
}
