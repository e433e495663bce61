#pragma once

#include <JuceHeader.h>

#include "core/KRColours.h"

/** The look of the MIDI-learn menu, and the base of the settings page's combo-box look: rounded
    grey background without a border, bold capitals, each item in a rounded cell that darkens
    under the mouse, ticked items bright.

    Combo boxes using this look open their lists downwards inside the window that holds them, at
    least as wide as the box. Fonts come from KRFonts at paint time. [message thread]
*/
class KRPopupLAF : public juce::LookAndFeel_V4
{
public:
    KRPopupLAF();

    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;

    /** Draws the text above the row's centre; shortcut, icon, sub-menu marker and the colour
        argument are not drawn or used. */
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;

    void drawPopupMenuSectionHeader(juce::Graphics&, const juce::Rectangle<int>& area,
                                    const juce::String& sectionName) override;

    juce::Font getPopupMenuFont() override;

    /** The "pointer_down" image, turned over for the up arrow, fitted into the top of the arrow
        area in a box a quarter of the width high (the up arrow's a third of that), at most the
        area's height. */
    void drawPopupMenuUpDownArrow(juce::Graphics&, int width, int height, bool isScrollUpArrow) override;

    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;

    int getPopupMenuBorderSize() override;
    int getPopupMenuBorderSizeWithOptions(const juce::PopupMenu::Options&) override;

    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox&, juce::Label&) override;

    /** Keeps a menu drawn inside the window transparent outside its rounded background, also on a
        desktop without a compositing manager (KRPaint::letParentShowBehindMenu). */
    void preparePopupMenuWindow(juce::Component& menuWindow) override;

    /** Item and header text height in percent of the row height. */
    float itemFontHeightPercent = 23.0f;
    /** The height asked of KRFonts for the menu font. */
    float menuFontHeight = 22.0f;
    /** Ideal item height. */
    int itemHeight = 45;
    /** Whether the ideal item width follows the text. */
    bool itemWidthFromText = true;
    juce::Colour tickedTextColour = KRColours::whiteActiveText;
    juce::Colour untickedTextColour = KRColours::whiteInactiveText;

private:
    /** The item and header font: itemFontHeightPercent of the row, enlarged by the text size. */
    juce::Font rowFont(float rowHeight) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRPopupLAF)
};
