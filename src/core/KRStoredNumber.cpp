#include "core/KRStoredNumber.h"

#include <limits>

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
