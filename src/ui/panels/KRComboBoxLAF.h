#pragma once

#include <JuceHeader.h>

#include "ui/toolkit/KRPopupLAF.h"

/** The combo-box look of the settings page and the MIDI-mappings list: a rounded body with the
    "pointer_down" arrow at its right, the choice in bold; the list in the learn menu's look with
    each item in a rounded cell, the current choice and the highlighted item bright. Boxes that
    set no colours of their own get a dark body and white text. [message thread] */
class KRComboBoxLAF : public KRPopupLAF
{
public:
    KRComboBoxLAF();

    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;

    /** Left indent of the box's text in percent of the box width. */
    float textIndentPercent = 0.0f;
    /** Height of the box's text in percent of the box height. */
    float fontSizePercent = 27.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRComboBoxLAF)
};
