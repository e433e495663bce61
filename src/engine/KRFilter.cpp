#include "engine/KRFilter.h"

namespace
{
constexpr float lowestCutoff = 20.0f;

juce::dsp::StateVariableTPTFilterType toJuceType(KRFilterType type)
{
    switch (type)
    {
        case KRFilterType::bandPass:
            return juce::dsp::StateVariableTPTFilterType::bandpass;
        case KRFilterType::highPass:
            return juce::dsp::StateVariableTPTFilterType::highpass;
        case KRFilterType::lowPass:
        default:
            return juce::dsp::StateVariableTPTFilterType::lowpass;
    }
}
} // namespace

void KRFilter::prepare(double newSampleRate, int samplesPerBlock, int numChannels)
{
    juce::ignoreUnused(samplesPerBlock);

    sampleRate = (float)newSampleRate;
    preparedChannels = juce::jmax(0, numChannels);
    if (preparedChannels == 0)
        return;

    // The filter and the mixer only ever see one sub-block at a time, so that is the block size
    // they are prepared for, whatever size the host announces or later sends.
    const juce::dsp::ProcessSpec spec{newSampleRate, (juce::uint32)subBlockLength,
                                      (juce::uint32)preparedChannels};

    stateVariableFilter.prepare(spec);
    stateVariableFilter.setType(juce::dsp::StateVariableTPTFilterType::lowpass);

    // The constant is the float 0.005f widened to double: 239 samples at 48 kHz, not 240.
    const auto ramp = (int)std::floor((double)sampleRate * (double)0.005f);

    smoothedFrequency.reset(ramp);
    smoothedFrequency.setCurrentAndTargetValue(limitFrequency(frequency));
    smoothedResonance.reset(ramp);
    smoothedResonance.setCurrentAndTargetValue(limitResonance(resonance));
    smoothedMix.reset(ramp);
    smoothedMix.setCurrentAndTargetValue(active ? 1.0f : 0.0f);

    // The proportion goes in before prepare, which snaps the mixer's own gains to it: set
    // afterwards, the mixer would glide there over 50 ms from wherever it stood, and a filter
    // that is switched out would sound after every prepare.
    mixer.setWetMixProportion(juce::jlimit(0.0f, 1.0f, smoothedMix.getCurrentValue()));
    mixer.prepare(spec);
}

//==============================================================================
void KRFilter::setFrequency(float newFrequency)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    frequency = newFrequency;
    smoothedFrequency.setTargetValue(limitFrequency(newFrequency));
}

void KRFilter::setResonance(float newResonance)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    resonance = newResonance;
    smoothedResonance.setTargetValue(limitResonance(newResonance));
}

void KRFilter::setType(KRFilterType newType)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    type = newType;
}

void KRFilter::setActive(bool shouldBeActive)
{
    const juce::SpinLock::ScopedLockType sl(lock);
    active = shouldBeActive;
    smoothedMix.setTargetValue(shouldBeActive ? 1.0f : 0.0f);
}

float KRFilter::limitFrequency(float f) const noexcept
{
    // Written so that NaN ends at the lowest cutoff rather than inside the filter.
    if (!(f >= lowestCutoff))
        return lowestCutoff;
    return juce::jmin(f, getHighestCutoff());
}

float KRFilter::limitResonance(float r) noexcept
{
    // Written so that NaN ends at 1: inside the filter it would poison its state for good.
    return r >= 1.0f ? r : 1.0f;
}

//==============================================================================
void KRFilter::processBlock(juce::AudioBuffer<float>& buffer)
{
    const juce::SpinLock::ScopedLockType sl(lock);

    const auto channels = juce::jmin(buffer.getNumChannels(), preparedChannels);
    const auto numSamples = buffer.getNumSamples();
    if (channels <= 0 || numSamples <= 0)
        return;

    auto whole = juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(0, (size_t)channels);

    for (int start = 0; start < numSamples; start += subBlockLength)
    {
        const auto length = juce::jmin(subBlockLength, numSamples - start);
        auto block = whole.getSubBlock((size_t)start, (size_t)length);

        mixer.pushDrySamples(block);

        mixer.setWetMixProportion(juce::jlimit(0.0f, 1.0f, smoothedMix.getCurrentValue()));
        smoothedMix.skip(length);

        // Each of these setters recomputes the coefficients (a tangent); an unchanged value
        // would recompute the same ones, so it is not handed over again.
        const auto cutoff = smoothedFrequency.getCurrentValue();
        if (cutoff != stateVariableFilter.getCutoffFrequency())
            stateVariableFilter.setCutoffFrequency(cutoff);
        smoothedFrequency.skip(length);

        const auto q = smoothedResonance.getCurrentValue();
        if (q != stateVariableFilter.getResonance())
            stateVariableFilter.setResonance(q);
        smoothedResonance.skip(length);

        stateVariableFilter.setType(toJuceType(type));

        filterSubBlock(block);

        mixer.mixWetSamples(block);
    }
}

void KRFilter::filterSubBlock(juce::dsp::AudioBlock<float>& block)
{
    // Same arithmetic as the filter's own process(), but the channels are interleaved sample by
    // sample: each channel's recursion is one long dependency chain, and running two side by
    // side lets the processor overlap them.
    const auto channels = block.getNumChannels();
    const auto length = block.getNumSamples();

    if (channels == 2)
    {
        auto* left = block.getChannelPointer(0);
        auto* right = block.getChannelPointer(1);
        for (size_t i = 0; i < length; ++i)
        {
            left[i] = stateVariableFilter.processSample(0, left[i]);
            right[i] = stateVariableFilter.processSample(1, right[i]);
        }
    }
    else
    {
        for (size_t ch = 0; ch < channels; ++ch)
        {
            auto* samples = block.getChannelPointer(ch);
            for (size_t i = 0; i < length; ++i)
                samples[i] = stateVariableFilter.processSample((int)ch, samples[i]);
        }
    }

#if JUCE_DSP_ENABLE_SNAP_TO_ZERO
    stateVariableFilter.snapToZero();
#endif
}
