#pragma once

#include <JuceHeader.h>

#include "krk/krk_DropShadow.h"

/** Drawing functions shared by the pages. */
namespace KRPaint
{
/** A soft shadow under a rounded rectangle r whose corner size is corner percent of r's height.

    The shadow's path is r inset by 1.4 % of its height and lowered by half its offset's y in
    percent of the height; the middle of r (inset by a quarter of its width) is left out, so the
    shadow only shows around the edges. The shadow keeps its mask while r stays put.
*/
void realShadow(juce::Graphics& g, krk::DropShadow& shadow, const juce::Rectangle<float>& r, float corner);

/** A menu item drawn in a rounded cell inset 5 px from its area: a hairline across the middle for
    a separator; otherwise the cell filled with `highlight` while the item is active and
    highlighted, and the text centred on one line in the regular face at textShare of the item's
    height, bright while highlighted or ticked. An item of 10 px or less shows nothing. */
void roundedMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                     bool isHighlighted, bool isTicked, const juce::String& text, juce::Colour highlight,
                     float textShare);

/** Lets a menu window drawn inside another component show what lies behind its rounded corners.

    JUCE makes every menu window opaque, painted white before its background, when the desktop
    cannot show transparent windows (no compositing manager): the corners came out white. A menu
    that is a child component is always drawn over its parent, so it is made transparent again
    and JUCE paints the parent behind it. For the looks' preparePopupMenuWindow. */
void letParentShowBehindMenu(juce::Component& menuWindow);

/** The ideal height of a menu item whose text is in `font`: lineSpacing times the font's height
    when no standard height is given (below 1), else the standard height, with `font` lowered to
    fit it. */
int menuItemHeight(juce::Font& font, int standardHeight, float lineSpacing);
} // namespace KRPaint
