#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRLeftButtonOnly.h"

/** The value label of a bar slider, which the user clicks to type a value.

    It opens for typing on the left button only, as its slider moves on the left button only, and
    not at the release of a press the MIDI-learn menu took by a hold. Its wheel does nothing of its
    own: the slider listens to the label's mouse events and hears the wheel there. Screen readers
    skip it, as JUCE's own slider labels: the slider speaks for its value. [message thread]
*/
class KRSliderValueLabel : public KRLeftButtonOnly<juce::Label>
{
public:
    explicit KRSliderValueLabel(const juce::String& name = {}, const juce::String& text = {});
    ~KRSliderValueLabel() override;

    /** A label coloured and set up as JUCE's classic look sets up a slider's value label, carrying
        the slider's component ID. */
    static KRSliderValueLabel* createFor(juce::Slider& slider);

    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRSliderValueLabel)
};
