#include "core/KRStoredNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/** What from_chars matched from first to end but could not hold: an infinity when the number is
    above double's range, a zero when below, with its sign. */
double beyondRange(const char* first, const char* end)
{
    const bool negative = *first == '-';
    auto p = first + (negative ? 1 : 0);

    // The power of ten of the leading digit, give or take one: far from zero either way here.
    juce::int64 scale = 0;
    bool digitSeen = false;
    bool pointSeen = false;

    for (; p != end && *p != 'e' && *p != 'E'; ++p)
    {
        if (*p == '.')
        {
            pointSeen = true;
        }
        else if (*p != '0' || digitSeen)
        {
            digitSeen = true;

            if (!pointSeen)
                ++scale;
        }
        else if (pointSeen)
        {
            --scale; // a zero between the point and the first other digit
        }
    }

    if (p != end)
    {
        ++p;
        const bool negativeExponent = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        juce::int64 exponent = 0;

        for (; p != end; ++p)
            exponent = juce::jmin((juce::int64)1000000, exponent * 10 + (juce::int64)(*p - '0'));

        scale += negativeExponent ? -exponent : exponent;
    }

    const auto magnitude = scale > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

template <typename Number> bool sameBits(Number a, Number b)
{
    return std::memcmp(&a, &b, sizeof(Number)) == 0;
}

template <typename Number> juce::String shortestText(Number value, std::chars_format format)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer), value, format).ptr;
    return juce::String(buffer, (size_t)(end - buffer));
}

/** A number JUCE wrote with printf's digits, shortened as JUCE shortens it: the zeros at the end
    of its digits go, but for one after the point; an exponent loses its plus sign and leading
    zeros, and goes when it is zero. */
juce::String shortenedAsJuceDoes(const char* first, const char* last)
{
    const auto* exponent = std::find(first, last, 'e');
    const auto* point = std::find(first, exponent, '.');
    auto digitsEnd = exponent;

    if (point != exponent)
        while (digitsEnd - point > 2 && digitsEnd[-1] == '0')
            --digitsEnd;

    juce::String text(first, (size_t)(digitsEnd - first));

    if (exponent != last)
    {
        auto p = exponent + 1;
        const bool negative = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        while (p != last && *p == '0')
            ++p;

        if (p != last)
            text << (negative ? "e-" : "e") << juce::String(p, (size_t)(last - p));
    }

    return text;
}

/** The text juce::var and XmlElement::setAttribute write a double as, as they write it in the C
    locale. JUCE's own writer formats with a stream in the global C++ locale, which a host may
    have set to one with a decimal comma ("120,0", or "0,5000000000000000" since JUCE then finds
    no point to shorten at), digits grouped too. Its stream prints printf's digits, correctly
    rounded, as to_chars does with a precision, untouched by any locale. */
juce::String juceText(double value)
{
    if (!std::isfinite(value))
        return shortestText(value, std::chars_format::general);

    char buffer[64];
    const auto printed = [&buffer, value](std::chars_format format, int precision)
    { return std::to_chars(buffer, buffer + sizeof(buffer), value, format, precision).ptr; };

    const auto size = std::abs(value);

    if (size >= 1.0e6 || size <= 1.0e-5)
        return shortenedAsJuceDoes(buffer, printed(std::chars_format::scientific, 15));

    if ((double)(int)value == value)
        return juce::String(buffer, (size_t)(printed(std::chars_format::fixed, 1) - buffer));

    // 20 places below 1e-4, one fewer from each power of ten on, down to 10 from 1e5.
    int places = 20;

    for (const auto power : {1.0e-4, 1.0e-3, 1.0e-2, 1.0e-1, 1.0, 1.0e1, 1.0e2, 1.0e3, 1.0e4, 1.0e5})
        if (size >= power)
            --places;

    return shortenedAsJuceDoes(buffer, printed(std::chars_format::fixed, places));
}

/** The number text is when from_chars reads the whole of it; nothing when a character is left. */
std::optional<double> wholeNumber(const juce::String& text)
{
    const auto* first = text.toRawUTF8();
    const auto* last = first + std::strlen(first);
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);

    if (error != std::errc() || end != last || first == last)
        return std::nullopt;

    return value;
}

/** The text of a value of type Number stored as a double (KRStoredNumber::doubleText). Only a
    text that is a number as a whole and reads back exactly is written, and none depends on the
    locale. */
template <typename Number> juce::String storedText(Number value)
{
    const auto readsBack = [value](std::optional<double> read)
    { return read.has_value() && sameBits((Number)*read, value); };

    // What XmlElement::setAttribute has always written (in the C locale) stays where it reads
    // back, so that a state written before is written again the same.
    const auto written = juceText((double)value);

    if (readsBack(wholeNumber(written)))
        return written;

    // Else the shortest text, plain where older versions, which read with JUCE, read it back too:
    // JUCE's reader keeps 18 digits, the zeros after a point among them (0.000 and 17 digits are
    // too many), and reads no number below 1e-308.
    for (const auto format : {std::chars_format::general, std::chars_format::scientific})
    {
        const auto text = shortestText(value, format);

        if (readsBack(wholeNumber(text)) && readsBack(text.getDoubleValue()))
            return text;
    }

    // Always read back exactly by parseDouble; by older versions too, but for doubles below 1e-308.
    return shortestText((double)value, std::chars_format::scientific);
}
} // namespace

//==============================================================================
int KRStoredNumber::parseInt(const juce::String& text)
{
    return findInt(text).value_or(0);
}

std::optional<int> KRStoredNumber::findInt(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    if (!p.isDigit())
        return std::nullopt;

    // Counted in 64 bits and stopped just past int's range, so no digit string overflows.
    constexpr auto limit = (juce::int64)std::numeric_limits<int>::max() + 1;
    juce::int64 magnitude = 0;

    for (; p.isDigit(); ++p)
        magnitude = juce::jmin(limit, magnitude * 10 + (juce::int64)(*p - '0'));

    return (int)juce::jlimit((juce::int64)std::numeric_limits<int>::min(),
                             (juce::int64)std::numeric_limits<int>::max(), negative ? -magnitude : magnitude);
}

int KRStoredNumber::readInt(const juce::XmlElement& element, juce::StringRef name, int defaultValue,
                            int minValue, int maxValue)
{
    const auto value = element.hasAttribute(name) ? parseInt(element.getStringAttribute(name)) : defaultValue;
    return juce::jlimit(minValue, maxValue, value);
}

int KRStoredNumber::readIntOrDefault(const juce::XmlElement& element, juce::StringRef name, int defaultValue,
                                     int minValue, int maxValue)
{
    const auto value = findInt(element.getStringAttribute(name));
    return value.has_value() && *value >= minValue && *value <= maxValue ? *value : defaultValue;
}

//==============================================================================
double KRStoredNumber::parseDouble(const juce::String& text)
{
    const auto* first = juce::CharPointer_UTF8(text.toRawUTF8()).findEndOfWhitespace().getAddress();
    const auto* last = first + std::strlen(first);

    // JUCE takes a plus sign, which from_chars does not, but no other sign after it.
    if (*first == '+' && *++first == '-')
        return 0.0;

    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value);

    if (error == std::errc::result_out_of_range)
        return beyondRange(first, end);

    return error == std::errc() ? value : 0.0;
}

double KRStoredNumber::readDouble(const juce::XmlElement& element, juce::StringRef name, double defaultValue,
                                  double minValue, double maxValue)
{
    if (!element.hasAttribute(name))
        return defaultValue;

    const auto value = parseDouble(element.getStringAttribute(name));
    return std::isfinite(value) ? juce::jlimit(minValue, maxValue, value) : defaultValue;
}

juce::String KRStoredNumber::doubleText(double value)
{
    return storedText(value);
}

juce::String KRStoredNumber::floatText(float value)
{
    return storedText(value);
}
