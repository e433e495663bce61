#pragma once

#include <JuceHeader.h>

/** The mouse rules the shared buttons have in common: a right-button press is left to the
    MIDI-learn menu instead of pressing the button, unless the button asks to handle it, and a
    middle-button press is never handled.

    Each shared button calls these from its mouse overrides and passes the event on to
    juce::Button only when told to, so the button's down state, toggling, click and auto-repeat
    never see an ignored press.
*/
namespace KRButtonGestures
{
/** Records in the button's rightClickIgnoredProps property whether this press is ignored (on every
    press) and returns whether the button should handle it. */
bool acceptPress(juce::Button& button, const juce::MouseEvent& e, bool ignoreRightClick);

/** Whether a drag may reach juce::Button: never while a pop-up-menu modifier is held (the right
    button, or on macOS also the control key), whatever ignoreRightClick says. */
bool acceptDrag(const juce::MouseEvent& e);

/** Whether the button should handle this release: not a right-button release it ignores, nor a
    middle-button one. */
bool acceptRelease(const juce::MouseEvent& e, bool ignoreRightClick);
} // namespace KRButtonGestures
