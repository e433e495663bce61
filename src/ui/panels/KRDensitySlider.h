#pragma once

#include <JuceHeader.h>

class KRManager;

/** The density cell under a step bar: a small slider of 1 to 4 sub-pulses.

    Each press-to-release gesture is one undoable action. A drag changes the density by one step
    per third of the drag sensitivity; a press that ends without changing the value steps it
    forward, 4 wrapping round to 1. The grid configures the slider and forwards its changes to the
    engine through onValueChange.
*/
class KRDensitySlider : public juce::Slider
{
public:
    explicit KRDensitySlider(KRManager& manager);
    ~KRDensitySlider() override;

    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;

private:
    bool clickPending = true; // the current gesture has not changed the value yet
    KRManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRDensitySlider)
};
