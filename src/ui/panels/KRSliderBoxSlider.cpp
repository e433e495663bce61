#include "ui/panels/KRSliderBoxSlider.h"

#include "core/KRGlobal.h"

#include <cmath>

KRSliderBoxSlider::KRSliderBoxSlider()
{
    textFromValueFunction = [this](double value) { return textForValue(value); };
    valueFromTextFunction = [](const juce::String& text) { return valueForText(text); };
}

KRSliderBoxSlider::~KRSliderBoxSlider() = default;

juce::String KRSliderBoxSlider::textForValue(double v) const
{
    if (v >= 1000.0)
        return juce::String((float)(int)(v * 0.001 * 10.0) / 10.0f) + "K";

    if (showPlainNumber)
        return juce::String(v);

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

double KRSliderBoxSlider::valueForText(const juce::String& text)
{
    if (text.containsChar('K'))
        return text.removeCharacters("Kk").getDoubleValue() * 1000.0;

    return text.getDoubleValue();
}
