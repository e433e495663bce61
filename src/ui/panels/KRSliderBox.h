#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRBoxSliderLAF.h"
#include "ui/panels/KRSliderBoxSlider.h"

#include <memory>

class KRManager;

/** A grey box the user drags up and down, with a setting's name written in it and its value shown
    as text: "RATE", "STEPS", "CUTOFF", "DENSITY", "MIN" and the like.

    The slider fills the box; it starts at 2 to 64 in steps of 1, with the value in green and the
    name in grey. The owner then sets the slider's component ID (through KRSliderBoxSlider, so the
    value label carries it too), tooltip, name (the text drawn in the box), range, colours, display
    mode, editability and value, and may change the look's members.

    An undoable box makes each gesture that changes its value one undoable action of the
    manager's history; a box built with undoable false (or without a manager) makes none.
    [message thread]
*/
class KRSliderBox : public juce::Component
{
public:
    /** manager may be null when undoable is false; it must outlive the box. */
    KRSliderBox(KRManager* manager, bool undoable);
    ~KRSliderBox() override;

    void resized() override;

    KRBoxSliderLAF lookAndFeel;
    std::unique_ptr<KRSliderBoxSlider> slider;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRSliderBox)
};
