#include "ui/panels/KRSliderBoxSlider.h"

#include "core/KRGlobal.h"
#include "ui/toolkit/KRTypedNumber.h"

#include <charconv>
#include <cmath>

namespace
{
/** A number as juce::String writes it in the C locale (six significant digits, as printf's %g):
    JUCE's own text follows the global C++ locale, which a host may set to one with a decimal
    comma, and valueForText would read "12,3K" as 12000. */
juce::String plainNumber(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6).ptr;
    return juce::String(buffer, (size_t)(end - buffer));
}
} // namespace

KRSliderBoxSlider::KRSliderBoxSlider()
{
    textFromValueFunction = [this](double value) { return textForValue(value); };
    valueFromTextFunction = [this](const juce::String& text)
    { return valueForText(text).value_or(getValue()); };
}

KRSliderBoxSlider::~KRSliderBoxSlider() = default;

juce::String KRSliderBoxSlider::textForValue(double v) const
{
    if (v >= 1000.0)
        return plainNumber((float)(int)(v * 0.001 * 10.0) / 10.0f) + "K";

    if (showPlainNumber)
        return plainNumber(v);

    if (showNoteLength)
    {
        const auto index = (int)v;
        return juce::isPositiveAndBelow(index, KRGlobal::QUANTIZATION_STRINGS.size())
                   ? KRGlobal::QUANTIZATION_STRINGS[index]
                   : juce::String();
    }

    if (showDensityLimit)
        return v == 2.0 ? juce::String("H") : juce::String(v - 1.0);

    // The engine keeps v / 100, and the host writes that share's nearest whole percent: the box
    // shows the same number ("6", where truncating 5.9 showed "5").
    if (showHostPercent)
        return juce::String((int)std::nearbyint((float)(v * 0.01) * 100.0f));

    return juce::String(getMaximum() == 1.0 ? (int)(100.0 * v) : (int)v);
}

std::optional<double> KRSliderBoxSlider::valueForText(const juce::String& text)
{
    const auto number = KRTypedNumber::read(text);
    if (!number)
        return std::nullopt;

    // A unit letter reads alike in either case.
    return text.containsAnyOf("Kk") ? *number * 1000.0 : *number;
}
