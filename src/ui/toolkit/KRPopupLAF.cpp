#include "ui/toolkit/KRPopupLAF.h"

#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRImages.h"
#include "ui/toolkit/KRPaint.h"

#include <cmath>

KRPopupLAF::KRPopupLAF()
{
    // The window stays transparent outside the rounded background drawn below.
    setColour(juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
}

void KRPopupLAF::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.setColour(KRColours::mainLightGray);
    g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, 7.0f);
}

void KRPopupLAF::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                   bool isActive, bool isHighlighted, bool isTicked, bool,
                                   const juce::String& text, const juce::String&, const juce::Drawable*,
                                   const juce::Colour*)
{
    const auto x = (float)area.getX() + 9.0f;
    const auto w = (float)juce::jmax(0, area.getWidth() - 18);
    const auto h = (float)juce::jmax(0, area.getHeight() - 6);

    if (isSeparator)
    {
        g.setColour(KRColours::whiteActiveText);
        g.fillRect(x + 0.05f * w, (float)area.getY() + 3.0f + (h - 0.5f) / 2.0f, 0.9f * w, 0.5f);
        return;
    }

    juce::Graphics::ScopedSaveState state(g);
    const auto k = 0.022f * w;
    juce::Path clip;
    clip.addRoundedRectangle(x + k, 0.05f * h, juce::jmax(0.0f, w - 2.0f * k), juce::jmax(0.0f, h - 2.0f * k),
                             4.0f);
    g.reduceClipRegion(clip);

    if (isActive && isHighlighted)
        g.fillAll(KRColours::darkSequencerBackground);

    g.setColour(isTicked ? tickedTextColour : untickedTextColour);
    g.setFont(rowFont(h));

    // The text box starts 15 % of the row above its top, so the text sits above the row's centre.
    const auto p = juce::jmax(0.099999994f * w, 5.0f);
    g.drawFittedText(text, juce::roundToInt(x + p), (int)(-0.15f * h), juce::roundToInt(w - 2.0f * p),
                     juce::roundToInt(h), juce::Justification::centred, 1);
}

void KRPopupLAF::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                            const juce::String& sectionName)
{
    g.setColour(KRColours::whiteActiveText);
    g.setFont(rowFont((float)area.getHeight()));
    g.drawFittedText(sectionName, area, juce::Justification::centred, 1);
}

juce::Font KRPopupLAF::getPopupMenuFont()
{
    return KRFonts::fonts().bold(menuFontHeight, 0.1f);
}

juce::Font KRPopupLAF::rowFont(float rowHeight) const
{
    // Asked of KRFonts at this height, so the user's text size applies: a share of the row alone
    // would be the same at every text size.
    return KRFonts::fonts().bold(itemFontHeightPercent / 100.0f * rowHeight, 0.1f);
}

void KRPopupLAF::drawPopupMenuUpDownArrow(juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    auto* image = KRImages::images().get("pointer_down");
    if (image == nullptr)
        return;

    // The box grows with the menu's width; a wide menu's would be taller than the scroll zone,
    // so it stops at the zone's height.
    const auto w = (float)width;
    const auto boxHeight = juce::jmin((float)height, (isScrollUpArrow ? 0.0825f : 0.25f) * w);
    const juce::Rectangle<float> box(0.0f, 0.0f, w, boxHeight);

    juce::Graphics::ScopedSaveState state(g);

    if (isScrollUpArrow)
        g.addTransform(juce::AffineTransform::verticalFlip(box.getHeight()));

    image->drawWithin(g, box, juce::RectanglePlacement::centred, 1.0f);
}

void KRPopupLAF::getIdealPopupMenuItemSize(const juce::String& text, bool, int, int& idealWidth,
                                           int& idealHeight)
{
    // "Empty" is JUCE's own text for a menu without items.
    idealHeight = itemHeight + (text == "Empty" ? 5 : 0);

    if (itemWidthFromText)
        idealWidth = (int)std::ceil(getPopupMenuFont().getStringWidthFloat(text)) + idealHeight;
}

int KRPopupLAF::getPopupMenuBorderSize()
{
    return 0;
}

int KRPopupLAF::getPopupMenuBorderSizeWithOptions(const juce::PopupMenu::Options&)
{
    return 0;
}

juce::PopupMenu::Options KRPopupLAF::getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label&)
{
    return juce::PopupMenu::Options()
        .withTargetComponent(&box)
        .withParentComponent(box.getTopLevelComponent())
        .withMinimumWidth(box.getWidth())
        .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::downwards);
}

void KRPopupLAF::preparePopupMenuWindow(juce::Component& menuWindow)
{
    KRPaint::letParentShowBehindMenu(menuWindow);
}
