#pragma once

#include <JuceHeader.h>

#include <optional>

/** Numbers read back from what was stored (the state block, the standalone state file, presets
    and quick presets), and the text the program stores a fraction as. What is read is outside
    input (a file may be damaged, edited by hand or written by another program), so each number is
    held to the range of the value it sets as it is read; what is written reads back exactly, so a
    state saved, read and saved again is the same text. Neither reading nor writing depends on the
    locale, C++'s global one or C's. [any thread; no shared state] */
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

    /** The leading decimal number of text, as juce::String::getDoubleValue finds it (leading
        blanks, an optional sign, digits with an optional point and exponent, or "inf" or "nan";
        none gives 0), but correctly rounded and in any locale: JUCE's reader keeps 18 digits,
        counting the zeros after the point, and reads some of the program's own texts a few units
        in the last place low. A number beyond double's range reads as an infinity, one below it
        as a zero, as JUCE's does. */
    static double parseDouble(const juce::String& text);

    /** The attribute as parseDouble reads it, or defaultValue when it is missing or not finite,
        held to minValue..maxValue. */
    static double readDouble(const juce::XmlElement& element, juce::StringRef name, double defaultValue,
                             double minValue, double maxValue);

    /** The text a double is stored as, which parseDouble reads back as the same value: the text
        XmlElement::setAttribute has always written in the C locale, where the whole of it reads
        back so (so that a state the program wrote before is written again the same), else the
        shortest that does, as printf's %g writes it, or with an exponent where older versions of
        the program, which read with JUCE, would not read that back exactly. At most 24
        characters, with a point and no other separator in any locale: JUCE's own writer follows
        the global C++ locale, which a host may set to one with a decimal comma. */
    static juce::String doubleText(double value);

    /** The same for a float stored as a double: the float of what parseDouble reads back is
        value. Where JUCE's text does not give it back, the float's shortest text is written. */
    static juce::String floatText(float value);

    KRStoredNumber() = delete;
};
