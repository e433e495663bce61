#pragma once

#include <JuceHeader.h>

#include "engine/KRSequencer.h"

#include <memory>

/** The flow/gate switch: two radio icons, sine (flow mode) above square (gate mode), that relay
    the choice through a hidden toggle.

    A click on sine turns the switch on, a click on square turns it off, each with notification, so
    the switch's onClick (set by the owner, performing the mode change) runs once per real change
    and never for a repeat. The component follows the engine's flow mode silently. The icons react
    to the left mouse button only. [message thread]
*/
class KRFlowModeComponent : public juce::Component, public KRSequencer::Listener
{
public:
    /** The sequencer must outlive the component. */
    explicit KRFlowModeComponent(KRSequencer* sequencer);
    ~KRFlowModeComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    void flowModeChanged(bool flow) override;

    /** The icon area of sine or square, in that button's coordinates: 0.35 x W by 0.35 x H / 2,
        centred in it. */
    juce::Rectangle<float> getIconArea(const juce::Component& button) const;

    std::unique_ptr<juce::DrawableButton> sineButton;
    std::unique_ptr<juce::DrawableButton> squareButton;
    /** Holds the mode (on = flow) and relays the choice; never placed, so never seen. */
    std::unique_ptr<juce::DrawableButton> switchButton;
    KRSequencer* sequencer;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRFlowModeComponent)
};
