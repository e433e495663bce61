#include "core/KRStoredNumber.h"

#include <limits>

int KRStoredNumber::parseInt(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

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
