// Numbers typed into a box.

#include "fuzz/KRFuzzSupport.h"
#include "ui/toolkit/KRTypedNumber.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = KRFuzz::textOf(data, size);

    if (!text.has_value())
        return 0;

    const auto number = KRTypedNumber::read(*text);
    const auto whole = KRTypedNumber::wholeNumberIn(*text);

    if (number.has_value() == whole.isEmpty())
        KRFuzz::fail("a whole number where the text holds none, or none where it holds one");

    if (number.has_value() && std::isnan(*number))
        KRFuzz::fail("a number that is no number");

    if (whole.isNotEmpty() && whole != juce::String(whole.getLargeIntValue()))
        KRFuzz::fail("a whole number that is not written in decimal");

    return 0;
}
