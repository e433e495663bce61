#pragma once

#include <JuceHeader.h>

#include "krk/krk_DropShadow.h"

/** The editor's bottom-most layer: a dark frame and a raised rounded panel with a soft shadow,
    on which the pages lie. It takes no clicks, so presses on the frame reach the editor, and it
    keeps its drawing as an image, so the shadow is drawn again only when the size changes.
*/
class KRBackgroundComponent : public juce::Component
{
public:
    KRBackgroundComponent();

    void paint(juce::Graphics& g) override;

    krk::DropShadow shadow{juce::Colours::black.withAlpha((juce::uint8)0x33), 5, {0, 5}};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRBackgroundComponent)
};
