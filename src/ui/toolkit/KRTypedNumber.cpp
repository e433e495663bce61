/*
 * Parses the signed decimal that typed text starts with, and gives nothing when no digit follows
 * the sign.
 */
#include "ui/toolkit/KRTypedNumber.h"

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
    // "-.5 s" gives -0.5; a lone "." or "-" holds no digit and gives nothing.
    if (!number.containsAnyOf("0123456789"))
        return std::nullopt;

    const auto value = number.getDoubleValue();
    return negative ? -value : value;
}

} // namespace KRTypedNumber
