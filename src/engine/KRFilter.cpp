#include "engine/KRFilter.h"

#include <cmath>

namespace
{
constexpr float lowestCutoff = 20.0f;

/** The crossfade's glide, as juce::dsp::DryWetMixer has it. */
constexpr double crossfadeSeconds = 0.05;

/** One channel of the filter: its two integrator states and the arithmetic of
    juce::dsp::StateVariableTPTFilter::processSample, with the response picked at compile time. */
template <KRFilterType responseType>
inline float filterSample(float x, float& s1, float& s2, float g, float h, float r2) noexcept
{
    const auto yHP = h * (x - s1 * (g + r2) - s2);

    const auto yBP = yHP * g + s1;
    s1 = yHP * g + yBP;

    const auto yLP = yBP * g + s2;
    s2 = yBP * g + yLP;

    if constexpr (responseType == KRFilterType::bandPass)
        return yBP;
    else if constexpr (responseType == KRFilterType::highPass)
        return yHP;
    else
        return yLP;
}

/** The next value of a crossfade volume, as juce::dsp::AudioBlock::multiplyBy reads it. */
inline float nextVolume(juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& volume,
                        bool gliding) noexcept
{
    return gliding ? volume.getNextValue() : volume.getTargetValue();
}
} // namespace

void KRFilter::CutoffGlide::setTargetValue(float newValue) noexcept
{
    if (newValue == target)
        return;

    SmoothedValue::setTargetValue(newValue);

    // The step JUCE has just worked out for the new glide, by the same expression.
    if (isSmoothing())
    {
        step = std::exp((std::log(std::abs(target)) - std::log(std::abs(currentValue))) / (float)countdown);
        powerSamples = 0;
    }
}

float KRFilter::CutoffGlide::skip(int numSamples) noexcept
{
    if (numSamples >= countdown)
    {
        setCurrentAndTargetValue(target);
        return target;
    }

    if (numSamples != powerSamples)
    {
        powerSamples = numSamples;
        power = (float)std::pow(step, numSamples);
    }

    currentValue *= power;
    countdown -= numSamples;
    return currentValue;
}

//==============================================================================
KRFilter::KRFilter()
{
    resonanceInUse = static_cast<float>(1.0 / std::sqrt(2.0));
    updateCoefficients();
}

void KRFilter::prepare(double newSampleRate, int samplesPerBlock, int numChannels)
{
    juce::ignoreUnused(samplesPerBlock);

    sampleRate = (float)newSampleRate;
    preparedRate = newSampleRate;
    preparedChannels = juce::jmax(0, numChannels);
    if (preparedChannels == 0)
        return;

    s1.assign((size_t)preparedChannels, 0.0f);
    s2.assign((size_t)preparedChannels, 0.0f);
    resting = false;
    still = false;
    updateCoefficients();

    // The constant is the float 0.005f widened to double: 239 samples at 48 kHz, not 240.
    const auto ramp = (int)std::floor((double)sampleRate * (double)0.005f);

    // The count first: a setting stored after it is taken again by the next block.
    takenCount = changeCount.load(std::memory_order_acquire);
    typeInUse = type.load(std::memory_order_relaxed);
    smoothedFrequency.reset(ramp);
    smoothedFrequency.setCurrentAndTargetValue(limitFrequency(frequency.load(std::memory_order_relaxed)));
    smoothedResonance.reset(ramp);
    smoothedResonance.setCurrentAndTargetValue(limitResonance(resonance.load(std::memory_order_relaxed)));
    smoothedMix.reset(ramp);
    smoothedMix.setCurrentAndTargetValue(active.load(std::memory_order_relaxed) ? 1.0f : 0.0f);

    // The crossfade starts where the switch stands: gliding there from elsewhere, a filter that
    // is switched out would sound after every prepare.
    const auto wet = juce::jlimit(0.0f, 1.0f, smoothedMix.getCurrentValue());
    dryVolume.reset(newSampleRate, crossfadeSeconds);
    dryVolume.setCurrentAndTargetValue(1.0f - wet);
    wetVolume.reset(newSampleRate, crossfadeSeconds);
    wetVolume.setCurrentAndTargetValue(wet);
}

//==============================================================================
void KRFilter::setFrequency(float newFrequency)
{
    frequency.store(newFrequency, std::memory_order_relaxed);
    settingChanged();
}

void KRFilter::setResonance(float newResonance)
{
    resonance.store(newResonance, std::memory_order_relaxed);
    settingChanged();
}

void KRFilter::setType(KRFilterType newType)
{
    type.store(newType, std::memory_order_relaxed);
    settingChanged();
}

void KRFilter::setActive(bool shouldBeActive)
{
    active.store(shouldBeActive, std::memory_order_relaxed);
    settingChanged();
}

bool KRFilter::takeSettings() noexcept
{
    // The count is read before the settings: a setting stored after it is taken again when its
    // count arrives, and a glide handed the target it already has goes on as it was.
    const auto count = changeCount.load(std::memory_order_acquire);
    if (count == takenCount)
        return false;

    takenCount = count;
    typeInUse = type.load(std::memory_order_relaxed);
    smoothedFrequency.setTargetValue(limitFrequency(frequency.load(std::memory_order_relaxed)));
    smoothedResonance.setTargetValue(limitResonance(resonance.load(std::memory_order_relaxed)));
    smoothedMix.setTargetValue(active.load(std::memory_order_relaxed) ? 1.0f : 0.0f);
    return true;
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

bool KRFilter::isRunning() const noexcept
{
    return smoothedMix.isSmoothing() || smoothedMix.getCurrentValue() != 0.0f || wetVolume.isSmoothing() ||
           wetVolume.getTargetValue() != 0.0f || dryVolume.isSmoothing();
}

void KRFilter::updateCoefficients() noexcept
{
    // juce::dsp::StateVariableTPTFilter::update, operand for operand.
    g = static_cast<float>(std::tan(juce::MathConstants<double>::pi * cutoffInUse / preparedRate));
    r2 = static_cast<float>(1.0 / resonanceInUse);
    h = static_cast<float>(1.0 / (1.0 + r2 * g + g * g));
}

//==============================================================================
void KRFilter::advanceGlides(int numSamples)
{
    // Settled glides (the usual case) have nothing to move.
    if (!smoothedFrequency.isSmoothing() && !smoothedResonance.isSmoothing())
        return;

    for (int start = 0; start < numSamples; start += subBlockLength)
    {
        const auto length = juce::jmin(subBlockLength, numSamples - start);
        smoothedFrequency.skip(length);
        smoothedResonance.skip(length);
    }
}

void KRFilter::startSubBlock(int length)
{
    // The crossfade's targets follow the switch's glide; an unchanged target is ignored.
    const auto wet = juce::jlimit(0.0f, 1.0f, smoothedMix.getCurrentValue());
    dryVolume.setTargetValue(1.0f - wet);
    wetVolume.setTargetValue(wet);
    smoothedMix.skip(length);

    // Each new cutoff or resonance costs a tangent, so an unchanged pair is not worked on again.
    const auto cutoff = smoothedFrequency.getCurrentValue();
    smoothedFrequency.skip(length);
    const auto q = smoothedResonance.getCurrentValue();
    smoothedResonance.skip(length);

    if (cutoff != cutoffInUse || q != resonanceInUse)
    {
        cutoffInUse = cutoff;
        resonanceInUse = q;
        updateCoefficients();
    }
}

void KRFilter::processBlock(juce::AudioBuffer<float>& buffer)
{
    // At rest with every glide settled, and nothing set since: the block passes as it came.
    if (takeSettings())
        still = false;
    else if (still)
        return;

    const auto channels = juce::jmin(buffer.getNumChannels(), preparedChannels);
    const auto numSamples = buffer.getNumSamples();
    if (channels <= 0 || numSamples <= 0)
        return;

    // Switched out, with both crossfades over: the output would be the input times one plus the
    // filter's output times zero. The filter rests and starts afresh when it is switched in.
    if (!isRunning())
    {
        advanceGlides(numSamples);
        resting = true;

        // A setting stored since the block took the settings moves the count, which the next
        // block looks at before it looks at `still`.
        still = !smoothedFrequency.isSmoothing() && !smoothedResonance.isSmoothing();
        return;
    }

    if (resting)
    {
        std::fill(s1.begin(), s1.end(), 0.0f);
        std::fill(s2.begin(), s2.end(), 0.0f);
        resting = false;
    }

    auto* const* data = buffer.getArrayOfWritePointers();

    for (int start = 0; start < numSamples; start += subBlockLength)
    {
        const auto length = juce::jmin(subBlockLength, numSamples - start);
        startSubBlock(length);

        switch (typeInUse)
        {
            case KRFilterType::bandPass:
                filterSubBlock<KRFilterType::bandPass>(data, channels, start, length);
                break;
            case KRFilterType::highPass:
                filterSubBlock<KRFilterType::highPass>(data, channels, start, length);
                break;
            case KRFilterType::lowPass:
            default:
                filterSubBlock<KRFilterType::lowPass>(data, channels, start, length);
                break;
        }
    }
}

template <KRFilterType responseType>
void KRFilter::filterSubBlock(float* const* data, int numChannels, int start, int length)
{
    const auto gain = g, norm = h, damping = r2;
    const auto wetGliding = wetVolume.isSmoothing();
    const auto dryGliding = dryVolume.isSmoothing();

    if (numChannels == 2)
    {
        // The two channels' recursions are independent: run side by side, the processor
        // overlaps them.
        auto* left = data[0] + start;
        auto* right = data[1] + start;
        auto l1 = s1[0], l2 = s2[0], r1 = s1[1], r2State = s2[1];

        for (int i = 0; i < length; ++i)
        {
            const auto wet = nextVolume(wetVolume, wetGliding);
            const auto dry = nextVolume(dryVolume, dryGliding);
            const auto xl = left[i], xr = right[i];
            const auto yl = filterSample<responseType>(xl, l1, l2, gain, norm, damping);
            const auto yr = filterSample<responseType>(xr, r1, r2State, gain, norm, damping);
            left[i] = yl * wet + xl * dry;
            right[i] = yr * wet + xr * dry;
        }

        s1[0] = l1;
        s2[0] = l2;
        s1[1] = r1;
        s2[1] = r2State;
    }
    else
    {
        // Each channel reads the same volumes at the same sample: take them once.
        float wets[subBlockLength], drys[subBlockLength];
        for (int i = 0; i < length; ++i)
        {
            wets[i] = nextVolume(wetVolume, wetGliding);
            drys[i] = nextVolume(dryVolume, dryGliding);
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = data[ch] + start;
            auto a = s1[(size_t)ch], b = s2[(size_t)ch];

            for (int i = 0; i < length; ++i)
            {
                const auto x = samples[i];
                const auto y = filterSample<responseType>(x, a, b, gain, norm, damping);
                samples[i] = y * wets[i] + x * drys[i];
            }

            s1[(size_t)ch] = a;
            s2[(size_t)ch] = b;
        }
    }

    // As the JUCE filter does after each block it processes: states that have faded below
    // audibility become zero, so they never turn into denormals.
    for (auto* states : {&s1, &s2})
        for (auto& s : *states)
            juce::dsp::util::snapToZero(s);
}
