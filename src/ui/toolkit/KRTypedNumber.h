#pragma once

#include <JuceHeader.h>

#include <optional>

/** Reading a value the user typed into a box.

    A text holds a number when, after leading blanks and an optional sign, it starts with a digit
    or a point followed by a digit; what follows the number (a unit, stray letters) is ignored. A
    text that holds no number ("abc", an empty text) stands for no value at all: the box keeps its
    value rather than taking 0 or its minimum. [message thread]
*/
namespace KRTypedNumber
{
/** The number the text starts with, or nothing when it holds none. */
std::optional<double> read(const juce::String& text);
} // namespace KRTypedNumber
