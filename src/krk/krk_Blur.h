#pragma once

#include <JuceHeader.h>

#include <cstdint>

namespace krk
{
/** Blurs a single-channel image in place with the StackBlur algorithm: a separable blur whose
    weights rise linearly from 1 at the radius to radius + 1 at the centre, run over the rows and
    then over the columns. Pixels past the edges repeat the first and last pixel of their row or
    column. Costs a constant amount of work per pixel and pass, plus a start-up proportional to
    the radius for every row and column.

    The radius is clamped to 2..254; an empty image is left as it is; only single-channel images
    are blurred (others are left unchanged).
*/
void applyBlurBW(juce::Image& image, unsigned radius);

namespace detail
{
/** StackBlur's published tables, indexed by radius: a pass divides its weighted sum by
    (radius + 1)^2 as (sum x multiplier) >> shift. */
extern const std::uint16_t stackBlurMultipliers[255];
extern const std::uint8_t stackBlurShifts[255];
} // namespace detail
} // namespace krk
