/*
 * Shared drawing helpers for rounded panels and popup menus: a drop shadow that shows only around
 * a rectangle's edges, a rounded menu cell, the menu-item height rule and a transparency fix for
 * menu windows drawn inside a parent. Sizes are derived from the rectangle or item given, and the
 * two helpers that change the clip save and restore the Graphics state so the clip does not reach
 * the caller.
 */
#include "ui/toolkit/KRPaint.h"

#include "core/KRColours.h"
#include "ui/toolkit/KRFonts.h"

namespace KRPaint
{
void realShadow(juce::Graphics& g, krk::DropShadow& shadow, const juce::Rectangle<float>& r, float corner)
{
    juce::Graphics::ScopedSaveState state(g);

    const auto h = r.getHeight();
    // Example: r 200 high with corner 2 gives a 2.8 px inset and a 4 px corner; a shadow offset y
    // of 10 lowers the path by 10 px.
    const auto inset = 0.014f * h;
    const auto cornerSize = corner * 0.01f * h;

    juce::Path path;
    path.addRoundedRectangle(r.getX() + inset, r.getY() + inset + (float)shadow.offset.y * 0.5f * 0.01f * h,
                             juce::jmax(0.0f, r.getWidth() - 2.0f * inset),
                             juce::jmax(0.0f, h - 2.0f * inset), cornerSize, cornerSize, true, true, true,
                             true);

    const auto q = 0.25f * r.getWidth();
    // Example: r 400 wide gives q 100, cutting out the region 100 px in from every side; when r is
    // less than half as high as it is wide, that region has no height and nothing is excluded.
    g.excludeClipRegion(juce::Rectangle<float>(r.getX() + q, r.getY() + q,
                                               juce::jmax(0.0f, r.getWidth() - 2.0f * q),
                                               juce::jmax(0.0f, h - 2.0f * q))
                            .toNearestInt());

    shadow.drawForPath(g, path);
}

void roundedMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                     bool isHighlighted, bool isTicked, const juce::String& text, juce::Colour highlight,
                     float textShare)
{
    const auto bounds = area.toFloat();

    // A separator is a 0.5 px line centred vertically; it returns before any state is saved
    // because it sets no clip.
    if (isSeparator)
    {
        g.setColour(KRColours::whiteInactiveText);
        g.fillRect(bounds.getX(), bounds.getY() + (bounds.getHeight() - 0.5f) / 2.0f, bounds.getWidth(),
                   0.5f);
        return;
    }

    juce::Graphics::ScopedSaveState state(g);
    juce::Path clip;
    // The cell is inset 5 px on each side; jmax keeps the size at zero for items 10 px or smaller,
    // which then clip everything away.
    clip.addRoundedRectangle(bounds.getX() + 5.0f, bounds.getY() + 5.0f,
                             juce::jmax(0.0f, bounds.getWidth() - 10.0f),
                             juce::jmax(0.0f, bounds.getHeight() - 10.0f), 5.0f);
    g.reduceClipRegion(clip);

    // An inactive item is never filled, even when highlighted.
    if (isActive && isHighlighted)
        g.fillAll(highlight);

    g.setColour(isHighlighted || isTicked ? KRColours::whiteActiveText : KRColours::whiteInactiveText);
    g.setFont(KRFonts::fonts().regular(textShare * bounds.getHeight(), 0.1f));
    // The text is fitted to the whole area, so the rounded clip can cut off parts of it that reach
    // into the 5 px border.
    g.drawFittedText(text, area, juce::Justification::centred, 1);
}

int menuItemHeight(juce::Font& font, int standardHeight, float lineSpacing)
{
    // Example: with no standard height, a 14 px font and lineSpacing 1.5 give a 21 px item.
    if (standardHeight < 1)
        return juce::roundToInt(lineSpacing * font.getHeight());

    // The caller's font is changed in place. Example: standardHeight 24 with lineSpacing 1.5 caps
    // the font at 16 px.
    if (font.getHeight() > (float)standardHeight / lineSpacing)
        font.setHeight((float)standardHeight / lineSpacing);

    return standardHeight;
}

void letParentShowBehindMenu(juce::Component& menuWindow)
{
    // A top-level menu window, which has no parent, stays opaque.
    if (menuWindow.getParentComponent() != nullptr)
        menuWindow.setOpaque(false);
}
} // namespace KRPaint
