#pragma once

#include <JuceHeader.h>

/** A pill-shaped text-button look: a rounded fill inset from the edges, in the button's
    buttonOnColourId while it is on (or held, when clicking does not toggle it) and its
    buttonColourId otherwise, a 1 px outline in its ComboBox::outlineColourId, and bold centred
    text that turns green while the button is on or held. Mouse-over changes nothing. */
class KROstinelButtonLAF : public juce::LookAndFeel_V4
{
public:
    KROstinelButtonLAF() = default;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The bold face at fontSizePercent of the button's own height; the height argument is not used. */
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;

    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;

    /** Corner radius of the fill in percent of the button height. */
    float cornerPercent = 13.0f;
    /** Inset of the fill in percent of the button height. */
    float insetPercent = 12.0f;
    /** Text height in percent of the button height. */
    float fontSizePercent = 35.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KROstinelButtonLAF)
};
