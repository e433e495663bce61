#pragma once

#include <JuceHeader.h>

/** The look of the MIDI-output page's on/off switches: a pill in the button's
    DrawableButton::backgroundOnColourId while on and backgroundColourId while off, with "ON" or
    "OFF" in its textColourOnId or textColourId, faded while the switch or a parent is disabled.
    The button's own text is not drawn. [message thread] */
class KRMidiSwitchButtonLAF : public juce::LookAndFeel_V4
{
public:
    KRMidiSwitchButtonLAF() = default;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMidiSwitchButtonLAF)
};
