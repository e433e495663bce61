#pragma once

#include <JuceHeader.h>

/** The text-button look of the sequencer page and its building blocks: a square fill in the
    colour the button passes (half its alpha while the button or a parent is disabled) and bold
    text, green while the button is down or on, white otherwise.

    A button named exactly "Bypass" gets its own shape, square with only the top-right corner
    rounded by 6 px, and the gothic face at 0.12 of its height, whatever textLayout says.
    [message thread]
*/
class KRSequencerButtonLAF : public juce::LookAndFeel_V4
{
public:
    KRSequencerButtonLAF() = default;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;

    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;

    /** 0: horizontal text at 0.2 of the button height, never shortened. 1: text turned a quarter
        turn counter-clockwise (read from bottom to top) at 0.1 of the height, at most twice the
        button's width long and shortened with an ellipsis beyond. Anything else: no text. */
    int textLayout = 0;

    /** The component name that selects the bypass shape and face. */
    static constexpr const char* bypassName = "Bypass";

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRSequencerButtonLAF)
};
