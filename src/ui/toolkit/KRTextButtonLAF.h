#pragma once

#include <JuceHeader.h>

#include "core/KRColours.h"

/** A configurable look for text buttons: a rounded background and/or a rounded outline inset by
    3 px, and bold centred text, each in one colour when active (toggled on or pressed) and one
    otherwise. The owner sets the members after construction.

    A right-button press that a shared button ignores (KRGlobal::rightClickIgnoredProps) does not
    light the text.
*/
class KRTextButtonLAF : public juce::LookAndFeel_V4
{
public:
    KRTextButtonLAF() = default;

    /** Draws the box; the colour argument and mouse-over are not used. A button too small to
        hold a box (6 x 6 px or less) draws none. */
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The bold face at fontSizePercent of the button's own height; the height argument is not used. */
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;

    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;

    /** Text height in percent of the button height. */
    float fontSizePercent = 22.0f;
    juce::Colour backgroundActive = KRColours::clearGreen;
    juce::Colour backgroundInactive = KRColours::clearGreen;
    juce::Colour outlineActive = KRColours::textButtonBackgroundActive;
    juce::Colour outlineInactive = KRColours::textButtonBackgroundInactive;
    juce::Colour textActive = KRColours::whiteActiveText;
    juce::Colour textInactive = KRColours::whiteInactiveText;
    bool drawBackground = false;
    bool drawOutline = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRTextButtonLAF)
};
