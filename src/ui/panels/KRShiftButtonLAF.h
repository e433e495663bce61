#pragma once

#include <JuceHeader.h>

/** The look of the shift arrows: a dark rounded box, rounded only on the side that faces the
    page's content (corner size 0.3 x the button width). Pressed, hovered and toggled arrows look
    the same; the button draws its chevron itself. */
class KRShiftButtonLAF : public juce::LookAndFeel_V4
{
public:
    KRShiftButtonLAF() = default;

    void drawDrawableButton(juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                            bool shouldDrawButtonAsDown) override;

    /** True: the two right corners are rounded; false: the two left ones. */
    bool roundRight = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRShiftButtonLAF)
};
