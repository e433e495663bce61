#include "core/KRExposedParameter.h"

#include "core/KRManager.h"
#include "krk/krk_AudioThread.h"

#include <cmath>
#include <cstring>

namespace
{
/** What the bindings are given of a host value: a value in 0..1. Outside it, the nearest end. */
float toUnitRange(float value)
{
    return juce::jlimit(0.0f, 1.0f, value);
}

juce::uint64 pack(float value, juce::uint32 stamp)
{
    juce::uint32 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return (juce::uint64)bits << 32 | stamp;
}

float valueOf(juce::uint64 packed)
{
    const auto bits = (juce::uint32)(packed >> 32);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

juce::uint32 stampOf(juce::uint64 packed)
{
    return (juce::uint32)packed;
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
    const auto waiting = pending.load(std::memory_order_acquire);
    return waiting != noValue ? valueOf(waiting) : binding.getValue();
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

    // A VST3 host sets parameters on its audio thread just before the block: there this is
    // part of the block, and waits for nothing.
    const krk::AudioThread::HostCall hostCall;

    {
        const KRManager::ChangePublication publication(*manager);
        const auto packed = pack(toUnitRange(newValue), publication.stamp);

        // A value stamped later on another thread stays.
        auto waiting = pending.load(std::memory_order_acquire);

        while (waiting == noValue || KRManager::isEarlier(stampOf(waiting), publication.stamp))
            if (pending.compare_exchange_weak(waiting, packed, std::memory_order_acq_rel))
                break;

        // Inside the publication: a thread that settles up to this stamp finds the value.
        publication.hostValueStored();
        pauseForTest(Publication::stored);
    }

    pauseForTest(Publication::ended);
    manager->hostValueSet(*this);
}

bool KRExposedParameter::applyPendingValue(juce::uint32 upTo)
{
    auto waiting = pending.load(std::memory_order_acquire);

    if (waiting == noValue || KRManager::isEarlier(upTo, stampOf(waiting)))
        return false;

    // Taken and cleared at once: a newer value set meanwhile stays for the next run.
    if (!pending.compare_exchange_strong(waiting, noValue, std::memory_order_acq_rel))
        return false;

    binding.setValue(valueOf(waiting));
    return true;
}

bool KRExposedParameter::getPendingStamp(juce::uint32& stamp) const noexcept
{
    const auto waiting = pending.load(std::memory_order_acquire);
    stamp = stampOf(waiting);
    return waiting != noValue;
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
