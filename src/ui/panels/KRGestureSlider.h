#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRLeftButtonOnly.h"

class KRActionManager;

/** The vertical bar slider of the sequencer page's boxes and cycle sliders: it reacts to the left
    mouse button only, keeps its value label's component ID and tooltip equal to its own, and can
    make each gesture that changes its value one undoable action.

    A gesture is whatever JUCE brackets with a drag start and end: a drag, a plain click, a wheel
    notch or a typed value; the presses of a double click and the double click itself (which sets
    the double-click value) are one gesture. The action opens at the gesture's first value change,
    before any listener hears of it (so the snapshot holds the state before the edit), and closes
    at the gesture's end; a gesture that changes nothing leaves the history and its redo steps
    alone. [message thread]
*/
class KRGestureSlider : public KRLeftButtonOnly<juce::Slider>
{
public:
    /** A juce::Slider::LinearBarVertical slider with its text box on the left. */
    KRGestureSlider();
    ~KRGestureSlider() override;

    /** Sets the slider's component ID and its value label's, so tooltips and the MIDI-learn menu
        take a press on the value for a press on the slider. Call it on the slider's own type:
        juce::Component::setComponentID does not reach the label. */
    void setComponentID(const juce::String& newID);

    /** Sets the slider's tooltip and its value label's. */
    void setTooltip(const juce::String& newTooltip) override;

    /** A typed text that holds no number stands for the present value: nothing changes. */
    double getValueFromText(const juce::String& text) override;

    /** The value label the look made, or nullptr when there is none. */
    juce::Label* getValueLabel() const;

    /** The history each value-changing gesture becomes one action of; none when null. Must
        outlive the slider. */
    KRActionManager* undoHistory = nullptr;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;

protected:
    void startedDragging() override;
    void valueChanged() override;
    void stoppedDragging() override;

private:
    void closeAction();

    bool gestureOn = false;
    bool actionOpen = false;

    // A press that continues a click (the second of a double click) and the double click itself
    // add their changes to the step the first press made, rather than making one of their own.
    bool continuesClick = false;
    bool joinsLastStep = false;
    bool lastGestureMadeStep = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRGestureSlider)
};
