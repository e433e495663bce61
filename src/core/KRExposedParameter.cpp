#include "core/KRExposedParameter.h"

#include "core/KRManager.h"

#include <cmath>

namespace
{
/** What the bindings are given of a host value: a value in 0..1. Outside it, the nearest end. */
float toUnitRange(float value)
{
    return juce::jlimit(0.0f, 1.0f, value);
}
} // namespace

KRExposedParameter::KRExposedParameter(const KRExposedParameterBinding& bindingToUse)
    : juce::AudioProcessorParameter(2), binding(bindingToUse)
{
}

KRExposedParameter::~KRExposedParameter() = default;

float KRExposedParameter::getValue() const
{
    // A host reads back what it set, also while the value waits for the engine.
    const auto pending = pendingValue.load();
    return pending == pending ? pending : binding.getValue();
}

void KRExposedParameter::setValue(float newValue)
{
    // A value that is no number would reach the engine's conversions to whole settings, which
    // are undefined for it, or its gain glide, which it would poison for good: the setting stays.
    if (!std::isfinite(newValue))
        return;

    pendingValue = toUnitRange(newValue);

    if (manager != nullptr)
        manager->hostValueSet(*this);
    else
        applyPendingValue();
}

bool KRExposedParameter::applyPendingValue()
{
    // Taken and cleared at once: of two threads that try, one hands the value on.
    const auto value = pendingValue.exchange(noValue);
    if (value != value)
        return false;

    binding.setValue(value);
    return true;
}

float KRExposedParameter::getDefaultValue() const
{
    return binding.defaultValue;
}

juce::String KRExposedParameter::getName(int) const
{
    // Always the whole name: hosts that ask for a short one still get words they can read.
    return binding.name;
}

juce::String KRExposedParameter::getLabel() const
{
    return {};
}

int KRExposedParameter::getNumSteps() const
{
    return binding.numSteps;
}

bool KRExposedParameter::isDiscrete() const
{
    return binding.isDiscrete;
}

juce::String KRExposedParameter::getText(float normalisedValue, int maximumStringLength) const
{
    // A value that is no number shows the present setting's text.
    const auto value = std::isfinite(normalisedValue) ? toUnitRange(normalisedValue) : getValue();
    return binding.valueToText(value, maximumStringLength);
}

float KRExposedParameter::getValueForText(const juce::String& text) const
{
    return binding.textToValue(text);
}

bool KRExposedParameter::isMetaParameter() const
{
    return binding.isMetaParameter;
}
