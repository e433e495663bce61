#pragma once

#include <JuceHeader.h>

#include <optional>

/** Tells, during one press, whether the press is still a hold or has become a drag.

    A press becomes a drag once it has moved 9 px from where it went down, or as soon as a move of
    the pointer has changed the value of the pressed control: a slider (also pressed through its
    text box or buttons, which hand their events to it) or a range bar. So a slow drag on a fine
    value, such as the tempo at a third of a beat per minute a pixel, is a drag from the pixel that
    changed it on. A press that has changed nothing, or changed its control only where it went
    down (a bar slider jumping to the pointer), stays a hold while it drifts less than 9 px. Once
    a drag, the press stays one until the next press. [message thread]
*/
class KRHoldOrDrag
{
public:
    /** A drift shorter than this, in pixels, keeps a press that changed nothing a hold. */
    static constexpr int dragDistance = 9;

    /** Starts telling for a new press, given with the press event. */
    void pressed(const juce::MouseEvent& e);

    /** Takes one drag event of the press; returns whether the press is a drag now. */
    bool dragged(const juce::MouseEvent& e);

    /** Whether the press is a drag, with every event of it handled by its control: asked just
        before a hold acts. */
    bool isDrag();

    /** Ends the press; nothing counts as a drag until the next. */
    void released();

private:
    /** What a control shows, as numbers; none for a control of another kind. */
    using Value = juce::Array<double>;
    static std::optional<Value> valueOf(juce::Component& control);

    /** Compares the control's value with its value at the press, unless the pointer has not
        moved yet: until then whatever changed it was the press itself. */
    bool look(bool pointerHasMoved);

    juce::Component::SafePointer<juce::Component> control;
    // A control pressed through a child (a slider's text box) handles each event after the
    // desktop's mouse listeners, so a look taken for an event sees the events before it only.
    bool controlHandlesEventsFirst = false;
    std::optional<Value> valueAtPress;
    bool moved = false;
    bool drag = false;
};
