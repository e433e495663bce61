#pragma once

#include "krk/krk_DropShadow.h"

#include <JuceHeader.h>

/** The look of the dice button: a dark outer disc and, over its soft shadow, a raised inner disc
    with a thin lighter rim along its top. A toggled button draws the inner disc a little brighter
    (the dice never toggles). Everything scales with the button's height and is centred in it.
    [message thread]
*/
class KRDiceButtonLAF : public juce::LookAndFeel_V4
{
public:
    KRDiceButtonLAF();

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The inner disc's shadow; its offset follows the button's height. */
    krk::DropShadow shadow;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRDiceButtonLAF)
};
