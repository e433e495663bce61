#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

/** The long-press timer of the MIDI-learn menu: started by a press on a component that has a
    component ID, it calls onTouchAndHold with a copy of that press once holdTimeMs have passed,
    unless the owner stops it first (release, or a drag that went too far).

    A component deleted during the hold fires nothing. [message thread]
*/
class KRTouchAndHold : public juce::Timer
{
public:
    KRTouchAndHold() = default;

    /** Starts (or restarts) the hold for this press; a press on a component without a component
        ID starts nothing. */
    void startTouch(const juce::MouseEvent& e);

    void timerCallback() override;

    /** Called once per start when the hold time has passed, with the press that started it. */
    std::function<void(const juce::MouseEvent*)> onTouchAndHold;

    /** Hold time in milliseconds. */
    int holdTimeMs = 800;

    /** A copy of the press that started the hold. */
    std::unique_ptr<juce::MouseEvent> lastEvent;

private:
    // The copied event points at the component without keeping it alive.
    juce::Component::SafePointer<juce::Component> pressedComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRTouchAndHold)
};
