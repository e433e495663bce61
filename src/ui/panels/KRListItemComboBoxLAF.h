#pragma once

#include <JuceHeader.h>

/** The look of the MIDI-output page's combo boxes: a grey pill with the choice in bold white,
    centred, no arrow; the list on the editor background, the current choice in green, the
    highlighted item on a dark cell. The list's text follows the height of the box drawn last.
    [message thread] */
class KRListItemComboBoxLAF : public juce::LookAndFeel_V4
{
public:
    KRListItemComboBoxLAF() = default;

    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    juce::Component* getParentComponentForMenuOptions(const juce::PopupMenu::Options&) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;

    /** The local bounds of the box drawn last. */
    juce::Rectangle<float> lastBoxBounds;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRListItemComboBoxLAF)
};
