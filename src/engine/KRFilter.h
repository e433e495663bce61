#pragma once

#include <JuceHeader.h>

#include "engine/KRSequencerTypes.h"

/** The state-variable filter at the end of the signal path.

    Cutoff, resonance and the on/off state glide over about 5 ms (floor(rate x 0.005f) samples)
    and reach the filter every 16 samples, so coefficients are recomputed once per 16 samples,
    never per sample. Switching the filter in or out crossfades between the unfiltered and the
    filtered signal; the filter runs on every block, also while it is out.

    The setters may run on any thread; they and processBlock share `lock`, which a setter holds
    only for a few stores. prepare takes no lock: it runs while no block is processed.
*/
class KRFilter
{
public:
    KRFilter() = default;

    /** Clears the filter state, restarts the crossfade and snaps every glide to the present
        settings. */
    void prepare(double sampleRate, int samplesPerBlock, int numChannels);

    /** Cutoff in Hz; the filter glides to it, limited to 20 Hz .. getHighestCutoff(). */
    void setFrequency(float newFrequency);

    /** The filter glides to the resonance, taken as at least 1. */
    void setResonance(float newResonance);

    /** Takes effect at the next 16-sample step, without a glide. */
    void setType(KRFilterType newType);

    /** Glides the filter in (wet proportion 1) or out (0). */
    void setActive(bool shouldBeActive);

    /** Filters the block in place. Channels beyond those given to prepare pass untouched, and
        before the first prepare the block passes untouched. Audio thread. */
    void processBlock(juce::AudioBuffer<float>& buffer);

    /** The highest cutoff handed to the filter at the prepared rate. Half the rate minus 1 Hz,
        the textbook limit, makes the float filter blow up at high resonance, so the limit sits
        a little lower, where it stays stable for every resonance from 1 to 15. */
    float getHighestCutoff() const noexcept { return sampleRate * highestCutoffRatio; }

    /** Samples in each sub-block that shares one set of filter coefficients. */
    static constexpr int subBlockLength = 16;

    /** The cutoff limit as a share of the sample rate. */
    static constexpr float highestCutoffRatio = 0.49f;

    //==============================================================================
    juce::SpinLock lock;
    float sampleRate = 44100.0f;
    juce::dsp::StateVariableTPTFilter<float> stateVariableFilter;
    KRFilterType type = KRFilterType::lowPass;
    float frequency = 20001.0f;
    float resonance = 1.0f;
    bool active = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> smoothedFrequency;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedResonance;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedMix;
    juce::dsp::DryWetMixer<float> mixer;

private:
    float limitFrequency(float f) const noexcept;
    static float limitResonance(float r) noexcept;
    void filterSubBlock(juce::dsp::AudioBlock<float>& block);

    int preparedChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRFilter)
};
