#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRSequencerButtonLAF.h"

#include <memory>
#include <vector>

/** A column of icon buttons of equal height, top to bottom, each icon drawn at 35 % of its
    button's width and height.

    The buttons react to the left mouse button only. The owner gives them IDs, tooltips, images,
    toggling and radio groups, may change their colours, and listens to them. [message thread]
*/
class KRMultiButton : public juce::Component
{
public:
    explicit KRMultiButton(int count);
    ~KRMultiButton() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    /** The icon area of button `index`: 0.35 x W by 0.35 x H / count, centred in the button, in
        the button's coordinates (W and H being this component's size). */
    juce::Rectangle<float> getIconArea(int index) const;

    std::vector<std::unique_ptr<juce::DrawableButton>> buttons;
    KRSequencerButtonLAF lookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMultiButton)
};
