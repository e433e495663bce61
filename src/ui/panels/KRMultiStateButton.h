#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRSequencerButtonLAF.h"

#include <memory>
#include <vector>

/** A grey button that shows one image per state: the active set while `active`, the inactive
    set otherwise, stretched into the middle half of its width and quarter of its height.

    It never changes `state` or `active` itself: the owner listens to `button` (an invisible click
    surface over the whole component that reacts to the left mouse button only), decides what a
    click does, fills the image slots and repaints the component after changing any of them.
    [message thread]
*/
class KRMultiStateButton : public juce::Component
{
public:
    explicit KRMultiStateButton(int numberOfStates);
    ~KRMultiStateButton() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    /** Where the image is drawn: 0.5 x W by 0.25 x H, centred. */
    juce::Rectangle<float> getImageArea() const;

    const int numStates;
    /** Index of the state shown; the owner keeps it within 0 .. numStates - 1. */
    int state = 0;
    std::vector<std::unique_ptr<juce::Drawable>> activeImages;
    std::vector<std::unique_ptr<juce::Drawable>> inactiveImages;
    std::unique_ptr<juce::TextButton> button;
    KRSequencerButtonLAF lookAndFeel;
    bool active = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMultiStateButton)
};
