#pragma once

#include <JuceHeader.h>

#include "core/KRGlobal.h"

/** The names of the component properties through which the step grid tells the looks of its
    step bars and density cells what to show. Built once, so setting or reading one during a
    refresh or a paint needs no string look-up. */
namespace KRStepProperties
{
inline const juce::Identifier inRange{"inRange"}; // bool: the step lies in the playing range
inline const juce::Identifier lock{"lock"};       // bool, step bar: the step is locked
inline const juce::Identifier isBeat{"isBeat"};   // bool, density cell: the step starts a beat
inline const juce::Identifier density{KRGlobal::subdivisionProps}; // int 1..4, step bar
} // namespace KRStepProperties
