#pragma once

#include <JuceHeader.h>

/** The look of KRControlButton: a pill over the whole button, dark grey while the button is on,
    and the button's name in bold right of its icon, green while on.

    A button counts as on while its toggle state is on, and a momentary one (not toggling on
    click) also while it is held down. The text fades to 40 % while the button or a parent is
    disabled. The icon is the button's own child image, placed by the button. [message thread]
*/
class KRControlButtonLAF : public juce::LookAndFeel_V4
{
public:
    KRControlButtonLAF() = default;

    void drawDrawableButton(juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                            bool shouldDrawButtonAsDown) override;

    /** Whether the button draws as on: toggled, or a momentary button held down. */
    static bool isShownOn(const juce::Button& button);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRControlButtonLAF)
};
