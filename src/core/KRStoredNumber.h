#pragma once

#include <JuceHeader.h>

#include <optional>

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

    /** The leading decimal integer of text as parseInt reads it, or nothing when text holds none
        (no digit after the leading blanks and the sign). */
    static std::optional<int> findInt(const juce::String& text);

    /** The attribute as parseInt reads it, or defaultValue when it is missing, held to
        minValue..maxValue. */
    static int readInt(const juce::XmlElement& element, juce::StringRef name, int defaultValue, int minValue,
                       int maxValue);

    /** The attribute as parseInt reads it when it holds a number in minValue..maxValue, else
        defaultValue: missing, no number and out of range alike. For values whose every number
        outside the range means damage, not a setting a little too far. */
    static int readIntOrDefault(const juce::XmlElement& element, juce::StringRef name, int defaultValue,
                                int minValue, int maxValue);

    KRStoredNumber() = delete;
};
