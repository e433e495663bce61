#pragma once

#include <JuceHeader.h>

/** Step length as an index into KRGlobal::noteFactors and KRGlobal::QUANTIZATION_STRINGS.

    The raw value is what the host parameter, the step-length slider and the state carry, so the
    order is fixed. The even values from 2 to 10 are the triplet lengths.
*/
enum class KRNoteLength : juce::uint8
{
    whole = 0,           // 1/1
    half,                // 1/2
    halfTriplet,         // 1/3
    quarter,             // 1/4
    quarterTriplet,      // 1/6
    eighth,              // 1/8
    eighthTriplet,       // 1/12
    sixteenth,           // 1/16
    sixteenthTriplet,    // 1/24
    thirtySecond,        // 1/32
    thirtySecondTriplet, // 1/48
    sixtyFourth          // 1/64
};
