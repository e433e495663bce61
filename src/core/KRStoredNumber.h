#pragma once

#include <JuceHeader.h>

/** Numbers read back from what was stored: the state block, the standalone state file, presets
    and quick presets. They are outside input (a file may be damaged, edited by hand or written
    by another program), so each is held to the range of the value it sets as it is read.
    [any thread; no shared state] */
struct KRStoredNumber
{
    /** The leading decimal integer of text, as juce::String::getIntValue reads it (leading
        blanks, an optional sign, then digits; none gives 0), except that a number beyond int does
        not wrap round: it reads as the nearest int. */
    static int parseInt(const juce::String& text);

    /** The attribute as parseInt reads it, or defaultValue when it is missing, held to
        minValue..maxValue. */
    static int readInt(const juce::XmlElement& element, juce::StringRef name, int defaultValue, int minValue,
                       int maxValue);

    KRStoredNumber() = delete;
};
