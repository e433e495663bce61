#pragma once

#include "ui/toolkit/KRComplexitySliderLAF.h"

#include <JuceHeader.h>

class KRGestureSlider;
class KRManager;

/** How much of a generated pattern stays audible: a horizontal slider from 0 to 1 (steps of
    0.001) with a green read-out of the value in whole percent beside it.

    Every change of the slider goes to the engine at once (setComplexity, not from the host,
    applied at once). Each gesture that changes the value (a drag, a double click back to 0.55, a
    wheel notch) is one undoable action. The slider reacts to the left mouse button only. The
    owner shows the engine's complexity by setting the slider silently and writing the read-out
    with textFor. The whole component draws at half opacity while disabled. [message thread]
*/
class KRComplexitySlider : public juce::Component, public juce::Slider::Listener
{
public:
    /** manager must outlive the component. */
    explicit KRComplexitySlider(KRManager& manager);
    ~KRComplexitySlider() override;

    void enablementChanged() override;
    void paint(juce::Graphics&) override {}
    void paintOverChildren(juce::Graphics&) override {}
    void resized() override;

    void sliderValueChanged(juce::Slider*) override;

    /** The read-out for a value: whole percent, ties to the even neighbour ("56%" for 0.555, "2%"
        for 0.025). */
    static juce::String textFor(double value);

    /** The value a double click (or alt-click) returns to. */
    static constexpr double defaultValue = 0.55;

    KRComplexitySliderLAF lookAndFeel;
    std::unique_ptr<KRGestureSlider> slider;
    std::unique_ptr<juce::Label> valueLabel;
    KRManager& manager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRComplexitySlider)
};
