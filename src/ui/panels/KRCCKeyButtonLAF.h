#pragma once

#include <JuceHeader.h>

/** The look of a mapping row's mode switch: two halves, "CC" on the left and "KEY" on the
    right, the active mode's half dark with green text, the other grey with grey text. On means
    controller mode. [message thread] */
class KRCCKeyButtonLAF : public juce::LookAndFeel_V4
{
public:
    KRCCKeyButtonLAF() = default;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRCCKeyButtonLAF)
};
