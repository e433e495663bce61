#pragma once

#include <JuceHeader.h>

/** Proposes a preset name: one phrase of the embedded word list, chosen at random. The list is
    read in place and its lines are counted once per process. [message thread] */
class KRWordGenerator
{
public:
    /** One line of the word list, each equally likely; empty when the list has no lines. */
    static juce::String generateWord();
};
