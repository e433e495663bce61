#pragma once

#include <JuceHeader.h>

#include <array>

/** One step of a sequence; always copied whole. */
struct KRStep
{
    bool lock = false;       // a locked step keeps its level and density through generation and edits
    double volume = 1.0;     // gate level, 0 silent .. 1 full
    juce::uint8 density = 1; // 1 plain; d > 1 cuts the step into d - 1 sub-pulses
};

/** A whole sequence: 64 steps, of which only the first numOfSteps belong to the pattern. */
using KRSteps = std::array<KRStep, 64>;

/** Play direction. */
enum class KRMotion : juce::uint8
{
    forward = 0,
    backward,
    pingPong
};

/** What generating a pattern does. */
enum class KRRandomMode : juce::uint8
{
    random = 0, // new levels
    remix       // unlocked steps moved around
};

/** The three outputs of the state-variable filter, in the order of juce::dsp::StateVariableTPTFilterType. */
enum class KRFilterType : juce::uint8
{
    lowPass = 0,
    bandPass,
    highPass
};
