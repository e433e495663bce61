/*
 * Paints the MIDI-output combo boxes as filled pills, and their pop-up lists in the program's
 * colours and fonts. drawComboBox records each box's bounds, and the menu font and item sizes come
 * from the last recorded height, so a list follows the box drawn just before it.
 */
#include "ui/panels/KRListItemComboBoxLAF.h"

#include "core/KRColours.h"
#include "ui/toolkit/KRFonts.h"
#include "ui/toolkit/KRPaint.h"

#include <cmath>

void KRListItemComboBoxLAF::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(KRColours::editorBackground);
}

void KRListItemComboBoxLAF::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool,
                                              bool isActive, bool isHighlighted, bool isTicked, bool,
                                              const juce::String& text, const juce::String&,
                                              const juce::Drawable*, const juce::Colour*)
{
    // Inset by one pixel on each side, clamped at zero for tiny items.
    const juce::Rectangle<int> a(area.getX() + 1, area.getY() + 1, juce::jmax(0, area.getWidth() - 2),
                                 juce::jmax(0, area.getHeight() - 2));

    if (isActive && isHighlighted)
    {
        g.setColour(KRColours::grayControl);
        g.fillRect(a);
    }

    // A ticked item is the box's current choice.
    g.setColour(isTicked ? KRColours::greenControl : KRColours::whiteText);
    g.setFont(getPopupMenuFont());
    // The horizontal inset is 5% of the width, at most 5 pixels: 60 px wide gives 3.
    const auto inset = (int)juce::jmin(0.05f * (float)a.getWidth(), 5.0f);
    g.drawFittedText(text, a.getX() + inset, a.getY(), juce::jmax(0, a.getWidth() - 2 * inset), a.getHeight(),
                     juce::Justification::centred, 1);
}

juce::Font KRListItemComboBoxLAF::getPopupMenuFont()
{
    // A 30 px box gives a 20.1 px font; before any box is drawn, the recorded height is 0.
    return KRFonts::fonts().bold(0.67f * lastBoxBounds.getHeight(), 0.1f);
}

void KRListItemComboBoxLAF::getIdealPopupMenuItemSize(const juce::String& text, bool, int standardHeight,
                                                      int& idealWidth, int& idealHeight)
{
    auto font = getPopupMenuFont();
    idealHeight = KRPaint::menuItemHeight(font, standardHeight, 1.3f);
    // The height is added to the text width as padding: text 80.3 px wide with a height of 27
    // gives 108.
    idealWidth = (int)std::ceil(font.getStringWidthFloat(text)) + idealHeight;
}

juce::Component*
KRListItemComboBoxLAF::getParentComponentForMenuOptions(const juce::PopupMenu::Options& options)
{
    // The menu opens inside the parent the options name; it is null when they name none.
    return options.getParentComponent();
}

void KRListItemComboBoxLAF::drawComboBox(juce::Graphics& g, int, int, bool, int, int, int, int,
                                         juce::ComboBox& box)
{
    const auto bounds = box.getLocalBounds().toFloat();
    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(bounds, 0.5f * bounds.getHeight());
    lastBoxBounds = bounds;
}

void KRListItemComboBoxLAF::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    label.setColour(juce::Label::textColourId, KRColours::whiteText);
    // Rounded to whole pixels: a 30 px box gives 13.
    label.setFont(KRFonts::fonts().bold((float)juce::roundToInt(0.42f * (float)box.getHeight()), 0.1f));
    label.setJustificationType(juce::Justification::centred);
    label.setBounds(0, 0, box.getWidth(), box.getHeight());
}
