#pragma once

#include <JuceHeader.h>

#include "krk/krk_DropShadow.h"

/** Drawing functions shared by the pages. */
namespace KRPaint
{
/** A soft shadow under a rounded rectangle r whose corner size is corner percent of r's height.

    The shadow's path is r inset by 1.4 % of its height and lowered by half its offset's y in
    percent of the height; the middle of r (inset by a quarter of its width) is left out, so the
    shadow only shows around the edges. The shadow keeps its mask while r stays put.
*/
void realShadow(juce::Graphics& g, krk::DropShadow& shadow, const juce::Rectangle<float>& r, float corner);
} // namespace KRPaint
