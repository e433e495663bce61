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

    if (manager == nullptr)
    {
        binding.setValue(toUnitRange(newValue));
        return;
    }

    // The stamp first: a thread that finds the value finds its stamp with it.
    pendingStamp.store(manager->nextChangeStamp(), std::memory_order_relaxed);
    pendingValue.store(toUnitRange(newValue), std::memory_order_release);
    manager->hostValueSet(*this);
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

bool KRExposedParameter::hasPendingValue() const noexcept
{
    const auto value = pendingValue.load(std::memory_order_acquire);
    return value == value;
}

void KRExposedParameter::discardPendingValueBefore(juce::uint32 stamp) noexcept
{
    auto value = pendingValue.load(std::memory_order_acquire);

    // Only the value that came with the stamp read: a newer one set meanwhile stays.
    if (value == value && KRManager::isEarlier(pendingStamp.load(std::memory_order_acquire), stamp))
        pendingValue.compare_exchange_strong(value, noValue);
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
