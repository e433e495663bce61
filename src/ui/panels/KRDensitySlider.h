#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRLeftButtonOnly.h"

class KRManager;

/** The density cell under a step bar: a small slider of 1 to 4 sub-pulses.

    A drag changes the density by one step per third of the drag sensitivity; a press that ends
    without changing the value steps it forward, 4 wrapping round to 1. The grid configures the
    slider and forwards its changes to the engine through onValueChange, calling openStep() first
    for a change the engine takes: a press-to-release gesture that changes the engine is one
    undoable action, one that does not (a locked step) is none. Only the left button edits.
*/
class KRDensitySlider : public KRLeftButtonOnly<juce::Slider>
{
public:
    explicit KRDensitySlider(KRManager& manager);
    ~KRDensitySlider() override;

    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;

    /** Opens the current gesture's undo step, once per gesture. */
    void openStep();

private:
    bool clickPending = true; // the current gesture has not changed the value yet
    bool stepOpen = false;    // the current gesture has opened its undo step
    KRManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRDensitySlider)
};
