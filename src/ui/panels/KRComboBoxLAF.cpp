/*
 * Draws combo boxes and their popup lists: an inset rounded body with a down arrow at the right, a
 * text label that stops short of the arrow, and each list item as a rounded cell through KRPaint.
 * Every call reads the two public percentages, so a change shows on the next layout or paint.
 */
#include "ui/panels/KRComboBoxLAF.h"

#include "core/KRColours.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRImages.h"
#include "ui/toolkit/KRPaint.h"

#include <cmath>

KRComboBoxLAF::KRComboBoxLAF()
{
    // These are look-and-feel defaults; a box that sets these colour IDs itself keeps its own.
    setColour(juce::ComboBox::backgroundColourId, KRColours::darkSequencerBackground);
    setColour(juce::ComboBox::textColourId, KRColours::whiteText);
}

void KRComboBoxLAF::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                      bool isActive, bool isHighlighted, bool isTicked, bool,
                                      const juce::String& text, const juce::String&, const juce::Drawable*,
                                      const juce::Colour*)
{
    KRPaint::roundedMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, text,
                             KRColours::whiteActiveText.withAlpha((juce::uint8)0x80), 0.27f);
}

void KRComboBoxLAF::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardHeight,
                                              int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // A separator gets a one-pixel row and leaves idealWidth as it was.
        idealHeight = 1;
        return;
    }

    auto font = getPopupMenuFont();
    idealHeight = KRPaint::menuItemHeight(font, standardHeight, 1.7f);
    // Rounding up keeps the width from falling short of the measured text, e.g. 37.2 becomes 38.
    idealWidth = (int)std::ceil(font.getStringWidthFloat(text));
}

void KRComboBoxLAF::drawComboBox(juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto w = (float)box.getWidth();
    const auto h = (float)box.getHeight();
    // At h = 50 the inset is 6 px top and bottom, giving a 38 px body with a corner radius of 5.7.
    const auto inset = 0.12f * h;
    const juce::Rectangle<float> body(0.0f, inset, w, juce::jmax(0.0f, h - 2.0f * inset));

    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(body, 0.15f * body.getHeight());

    if (auto* arrow = KRImages::images().get("pointer_down"))
    {
        const auto bh = body.getHeight();
        // The arrow square is 0.2 of the body height (0.4 trimmed from each side): at bh 38 it is
        // 7.6, with its right edge 17.7 in from the box's right.
        const auto side = juce::jmax(0.0f, bh - 2.0f * 0.4f * bh);
        arrow->drawWithin(g, {w - 0.466f * bh - side, inset + 0.4f * bh, side, side},
                          juce::RectanglePlacement::centred, 1.0f);
    }
}

juce::Font KRComboBoxLAF::getComboBoxFont(juce::ComboBox& box)
{
    // The size is rounded to whole units first: at h 30 and 27 %, 8.1 becomes 8.
    return KRFonts::fonts().bold((float)juce::roundToInt((float)box.getHeight() * fontSizePercent / 100.0f),
                                 0.1f);
}

void KRComboBoxLAF::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    const auto w = box.getWidth();
    const auto h = box.getHeight();
    const auto x = juce::roundToInt((float)w * textIndentPercent / 100.0f);

    // The text ends clear of the arrow.
    label.setBounds(x, 1, juce::jmax(0, w - x - h + 3), juce::jmax(0, h - 2));
    label.setFont(getComboBoxFont(box));
}
