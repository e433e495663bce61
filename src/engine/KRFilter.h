#pragma once

#include <JuceHeader.h>

#include "engine/KRSequencerTypes.h"

#include <atomic>
#include <vector>

/** The state-variable filter at the end of the signal path.

    Cutoff, resonance and the on/off state glide over about 5 ms (floor(rate x 0.005f) samples)
    and reach the filter every 16 samples, so coefficients are recomputed once per 16 samples,
    never per sample. Switching the filter in or out crossfades between the unfiltered and the
    filtered signal over 50 ms.

    The arithmetic is that of juce::dsp::StateVariableTPTFilter (its topology-preserving
    low-, band- and high-pass outputs) and of juce::dsp::DryWetMixer's linear rule, sample for
    sample, with the filter's state kept in registers across a block and the two channels run
    side by side. Once the filter is switched out and both crossfades have ended, nothing of it
    reaches the output: it stops running, and when it is switched in again it starts from rest.

    The setters may run on any thread, the audio thread's included, and take no lock: each stores
    its setting in an atomic and then counts the change. Only processBlock turns the settings into
    the glides' targets, at the start of a block in which it finds the count moved, so a setting
    made between blocks takes effect at the next block's start, and one made while a block runs
    at the block after it; of two settings of one value, the one stored later stands. prepare
    runs while no block is processed and snaps every glide to the settings.
*/
class KRFilter
{
public:
    KRFilter();

    /** Clears the filter state, ends the crossfades and snaps every glide to the present
        settings. */
    void prepare(double sampleRate, int samplesPerBlock, int numChannels);

    /** Cutoff in Hz; the filter glides to it, limited to 20 Hz .. getHighestCutoff(). */
    void setFrequency(float newFrequency);

    /** The filter glides to the resonance, taken as at least 1. */
    void setResonance(float newResonance);

    /** Takes effect at the start of the next block, without a glide. */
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

    /** The cutoff the filter's coefficients were last computed for. */
    float getCutoffInUse() const noexcept { return cutoffInUse; }

    /** The response the filter runs with, as the last block took it. */
    KRFilterType getTypeInUse() const noexcept { return typeInUse; }

    /** False while the filter is switched out and its crossfades have ended: then the block
        passes as it came. */
    bool isRunning() const noexcept;

    /** Samples in each sub-block that shares one set of filter coefficients. */
    static constexpr int subBlockLength = 16;

    /** The cutoff limit as a share of the sample rate. */
    static constexpr float highestCutoffRatio = 0.49f;

    //==============================================================================
    /** JUCE's multiplicative glide, which moves on by a whole sub-block at a time through a
        power of its step: here that power is worked out once per glide and length instead of
        once per sub-block. Values are those of juce::SmoothedValue to the bit. */
    class CutoffGlide : public juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>
    {
    public:
        void setTargetValue(float newValue) noexcept;
        float skip(int numSamples) noexcept;

    private:
        float step = 1.0f;
        int powerSamples = 0;
        float power = 1.0f;
    };

    //==============================================================================
    // The settings as the setters last stored them (the filter is handed them limited).
    std::atomic<float> frequency{20001.0f};
    std::atomic<float> resonance{1.0f};
    std::atomic<KRFilterType> type{KRFilterType::lowPass};
    std::atomic<bool> active{false};

    // The rest belongs to prepare and processBlock.
    float sampleRate = 44100.0f;
    CutoffGlide smoothedFrequency;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedResonance;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedMix;

private:
    /** Counts a change the setters have just stored. */
    void settingChanged() noexcept { changeCount.fetch_add(1, std::memory_order_release); }

    /** Hands the glides the settings when the setters have counted a change since the last
        look; true when they had. */
    bool takeSettings() noexcept;

    float limitFrequency(float f) const noexcept;
    static float limitResonance(float r) noexcept;

    /** The glides move on by a block the filter does not run for, in the same 16-sample steps
        as when it runs. */
    void advanceGlides(int numSamples);

    /** Hands the glides' present values to the filter and the crossfade, for the next
        sub-block of the given length, and moves the glides on by it. */
    void startSubBlock(int length);
    void updateCoefficients() noexcept;

    /** Filters and crossfades one sub-block of the first numChannels channels in place. */
    template <KRFilterType responseType>
    void filterSubBlock(float* const* channels, int numChannels, int start, int length);

    // The filter (juce::dsp::StateVariableTPTFilter's coefficients and state per channel).
    double preparedRate = 44100.0;
    float cutoffInUse = 1000.0f;
    float resonanceInUse = 0.70710678f;
    float g = 0.0f, h = 0.0f, r2 = 0.0f;
    std::vector<float> s1, s2;
    bool resting = false;
    KRFilterType typeInUse = KRFilterType::lowPass;

    // The setters count their changes; a block takes the settings when the count has moved since
    // the count it took them at. A block that found the filter at rest with its glides settled
    // sets `still`, and the blocks after it skip the filter until the count moves.
    std::atomic<juce::uint32> changeCount{0};
    juce::uint32 takenCount = 0;
    bool still = false;

    // The crossfade (juce::dsp::DryWetMixer's linear rule: dry 1 - mix, wet mix, each gliding
    // over 50 ms).
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryVolume, wetVolume;

    int preparedChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRFilter)
};
