#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRInfinitySliderLAF.h"

#include <memory>

class KRManager;

/** The infinity section: an on/off toggle above a cycles slider (1 to 64, the value in red).

    The toggle and the slider react to the left mouse button only. With a manager, each gesture
    that changes the cycles is one undoable action. The owner gives the toggle its tooltip, listens
    to both, sets them from the engine and keeps the slider's "counter" property.
    [message thread]
*/
class KRInfinityComponent : public juce::Component
{
public:
    /** manager may be null (no undo); it must outlive the component. */
    explicit KRInfinityComponent(KRManager* manager);
    ~KRInfinityComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    KRInfinitySliderLAF lookAndFeel;
    std::unique_ptr<juce::DrawableButton> toggleButton;
    std::unique_ptr<juce::Slider> slider;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRInfinityComponent)
};
