// Numbers typed into a box.

#include "fuzz/KRFuzzSupport.h"
#include "ui/toolkit/KRTypedNumber.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = KRFuzz::textOf(data, size);

    // Inputs textOf gives no text for are skipped.
    if (!text.has_value())
        return 0;

    const auto number = KRTypedNumber::read(*text);
    const auto start = text->trimStart();
    // Only an ASCII digit counts, so a text starting with a sign or point, such as "-3" or ".5",
    // need not yield a number.
    const auto startsWithDigit = start[0] >= '0' && start[0] <= '9';

    if (startsWithDigit && !number.has_value())
        KRFuzz::fail("no number read from a text that starts with a digit");

    // An infinite number may pass, but NaN never.
    if (number.has_value() && std::isnan(*number))
        KRFuzz::fail("a number that is no number");

    // What follows the number never changes it.
    if (number.has_value() && std::isfinite(*number) && KRTypedNumber::read(*text + "x9") != number)
        KRFuzz::fail("text after the number changed it");

    return 0;
}
