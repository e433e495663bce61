#include "ui/toolkit/KRTypedNumber.h"

#include <cmath>

namespace KRTypedNumber
{
std::optional<double> read(const juce::String& text)
{
    auto rest = text.trimStart();
    bool negative = false;
    if (rest.startsWithChar('-') || rest.startsWithChar('+'))
    {
        negative = rest.startsWithChar('-');
        rest = rest.substring(1);
    }

    const auto number = rest.initialSectionContainingOnly("0123456789.");
    if (!number.containsAnyOf("0123456789"))
        return std::nullopt;

    const auto value = number.getDoubleValue();
    return negative ? -value : value;
}

juce::String wholeNumberIn(const juce::String& text)
{
    const auto number = read(text);
    if (!number)
        return {};

    // Any number of digits may be typed; the box clamps the value to its range later.
    return juce::String((juce::int64)juce::jlimit(-1.0e15, 1.0e15, std::trunc(*number)));
}
} // namespace KRTypedNumber
