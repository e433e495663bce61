#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRInfinitySliderLAF.h"

#include <memory>

/** The disintegration and grow section: two toggles side by side above one cycles slider (1 to
    64 cycles of a run, the value in yellow). While either toggle is on, one dark band runs behind
    both icons.

    The toggles keep the look they inherit (the editor's default look) and react to the left mouse
    button only, as does the slider; dragging the slider is not undoable. The owner gives the
    toggles their tooltips, listens to all three, sets them from the engine, keeps the slider's
    "counter" property and repaints this component after setting a toggle. [message thread]
*/
class KRDisintegrationComponent : public juce::Component
{
public:
    KRDisintegrationComponent();
    ~KRDisintegrationComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    /** The icon area of a toggle, in its own coordinates: 0.35 x W by 0.35 x H / 2, centred in
        it and moved towards the middle of this component by 0.05 x W. */
    juce::Rectangle<float> getIconArea(const juce::DrawableButton& toggle) const;

    std::unique_ptr<juce::DrawableButton> disintegrateButton;
    std::unique_ptr<juce::DrawableButton> growButton;
    KRInfinitySliderLAF lookAndFeel;
    std::unique_ptr<juce::Slider> slider;

private:
    void addDrawableButton(std::unique_ptr<juce::DrawableButton>& button, const juce::String& id,
                           const juce::String& imageName, const juce::String& onImageName);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRDisintegrationComponent)
};
