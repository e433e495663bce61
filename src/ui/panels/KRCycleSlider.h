#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRGestureSlider.h"

#include <memory>

class KRInfinitySliderLAF;

/** The cycles slider both cycle sections share. */
namespace KRCycleSlider
{
/** 1 to 64 in whole steps, starting at 1 silently, the value in textColour on the given look,
    with the given component ID. */
std::unique_ptr<KRGestureSlider> make(KRInfinitySliderLAF& look, juce::Colour textColour,
                                      const juce::String& componentID);
} // namespace KRCycleSlider
