#include "engine/KRSequencer.h"

#include "core/KRManager.h"
#include "core/KRPlayhead.h"
#include "engine/KRFilter.h"
#include "engine/KRMidiOut.h"

#include <cmath>
#include <limits>

namespace
{
/** fmod(p, length) for consecutive sample positions p >= 0, exact to the last bit.

    fmod itself is exact but slow, and its cost grows with p / length (hours into a song). A
    remainder of an integer position is always representable, and while length is at least 2 (and
    below 2^52, so integers sit on its grid) the next position's remainder follows from this one
    by adding 1, or by subtracting length - 1 (itself exact) once it would reach length. Both
    results are the exact remainder, so nothing drifts however long it runs. Any jump in position
    falls back to fmod.
*/
class Remainder
{
public:
    void setLength(double newLength)
    {
        length = newLength;
        lengthMinusOne = newLength - 1.0;
        incremental = newLength >= 2.0 && newLength < 4.0e15;
        position = std::numeric_limits<juce::int64>::min();
    }

    double get(juce::int64 p)
    {
        if (p != position)
        {
            if (incremental && p == position + 1)
                value = value >= lengthMinusOne ? value - lengthMinusOne : value + 1.0;
            else
                value = std::fmod((double) p, length);
            position = p;
        }
        return value;
    }

private:
    double length = 1.0, lengthMinusOne = 0.0, value = 0.0;
    juce::int64 position = std::numeric_limits<juce::int64>::min();
    bool incremental = false;
};

/** fmod(x, length) for 0 <= x <= 65 and a whole length of 1..256, exact: the estimated quotient
    is corrected until x minus quotient times length (computed exactly) lies in 0..length. */
inline double rangeRemainder(double x, int length, double inverseLength)
{
    if (!(x >= 0.0 && x <= 65.0))
        return std::fmod(x, (double) length);

    auto q = (double) (int) (x * inverseLength);
    auto r = x - q * length;
    if (r < 0.0)
        r = x - (q - 1.0) * length;
    else if (r >= length)
        r = x - (q + 1.0) * length;
    return r;
}

/** The target level of one sequence's step at position p: its volume, or with sub-pulses the
    volume in the first half of each sub-pulse and 0 in the second, shifted by the swing. */
struct PulseShape
{
    double samplesPerStep = 0.0;
    double lengths[3] = {};
    Remainder pulse[3]; // for 1, 2 and 3 sub-pulses, the densities the editor makes

    void setSamplesPerStep(double sps)
    {
        samplesPerStep = sps;
        for (int k = 1; k <= 3; ++k)
        {
            lengths[k - 1] = sps / k;
            pulse[k - 1].setLength(lengths[k - 1]);
        }
    }

    double target(const KRStep& step, bool densityEnabled, juce::int64 p, double offset)
    {
        const int k = densityEnabled ? (int) step.density - 1 : 0;
        if (k == 0)
            return step.volume;

        // A density of 0 (only from a stored state) counts as a single sub-pulse.
        const int pulses = juce::jmax(k, 1);
        const auto length = pulses <= 3 ? lengths[pulses - 1] : samplesPerStep / pulses;
        const auto r = pulses <= 3 ? pulse[pulses - 1].get(p) : std::fmod((double) p, length);
        const auto phase = r / length - offset;
        return (phase >= 0.0 && phase < 0.5) ? step.volume : 0.0;
    }
};

float normalisedOrZero(float value)
{
    return value == value ? juce::jlimit(0.0f, 1.0f, value) : 0.0f;
}
} // namespace

//==============================================================================
void KRSequencer::copyGateSettings()
{
    auto& g = gateSettings;
    g.left = stepsLeft;
    g.right = stepsRight;
    g.start = sequenceStart;
    g.end = sequenceEnd;
    g.motion = motion;
    g.shuffle = shuffle;
    g.smooth = smooth;
    g.dryWet = dryWet;
    g.densityEnabled = densityEnabled;
    g.stereo = stereoSequencerActive;
    g.infinityActive = infinityActive;
    g.disintegrationActive = disintegrationActive;
    g.growActive = growActive;
    g.bypassActive = bypassActive;
}

void KRSequencer::refreshGateSettings()
{
    // A setter on another thread holds the mutex only briefly; rather than wait for it, the
    // block runs on the settings of the previous block.
    const juce::ScopedTryLock tl(mutex);
    if (tl.isLocked())
        copyGateSettings();
}

bool KRSequencer::runCycleEnd()
{
    const juce::ScopedTryLock tl(mutex);
    if (!tl.isLocked())
    {
        cycleEndPending = true;
        return false;
    }

    cycleEndPending = false;

    // The switches are read live, under the mutex: grow may have been switched by the
    // disintegration that ran just before it.
    if (infinityActive)
        infinityAction();
    if (disintegrationActive)
        disintegrationAction();
    if (growActive)
        grwoAction();

    // The pattern changed at the cycle end shapes this very sample.
    copyGateSettings();
    return true;
}

//==============================================================================
void KRSequencer::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    refreshGateSettings();

    if (gateSettings.bypassActive)
        return;

    // Reuses the prepared storage for any block that fits it.
    wetBuffer.makeCopyOf(buffer, true);

    if (!playhead->isPlaying)
    {
        currentStep.exchange(-1);
        wetBuffer.clear();
    }
    else if (buffer.getNumSamples() > 0 && wetBuffer.getNumChannels() > 0)
    {
        if (gateBlock(buffer.getNumSamples()))
            manager.midiOut.sendMidiOut(midiMessages, (float) gainLeft, (float) gainRight);
    }

    mixAndFilter(buffer);
}

bool KRSequencer::gateBlock(int numSamples)
{
    const auto samplesPerCycle = playhead->samplesPerCycle;
    const auto samplesPerStep = playhead->samplesPerStep;
    if (!(samplesPerCycle > 0.0 && samplesPerStep > 0.0) || !std::isfinite(samplesPerCycle))
        return false;

    const auto firstPosition = playhead->samplePosition;

    // Positions before zero (a host's pre-roll) lie outside the pattern: those samples are left
    // as they came, nothing is published and no cycle ends there.
    const int firstSample =
        firstPosition >= 0 ? 0 : (int) juce::jmin((juce::int64) numSamples, -firstPosition);
    if (firstSample >= numSamples)
        return false;

    const double c = 0.1 - 0.099 * gateSettings.smooth;

    Remainder cycle;
    cycle.setLength(samplesPerCycle);
    PulseShape shapeLeft, shapeRight;
    shapeLeft.setSamplesPerStep(samplesPerStep);
    shapeRight.setSamplesPerStep(samplesPerStep);

    // Per-block views of the copied settings; read again after a cycle end refreshes the copy.
    int start = 0, end = 0, length = 1;
    double inverseLength = 1.0, swingOffset = 0.0;
    KRMotion direction = KRMotion::forward;
    bool anyCycleAction = false;

    auto readSettings = [&]
    {
        const auto& g = gateSettings;
        start = g.start;
        end = g.end;
        length = (juce::uint8) (g.end - g.start) + 1;
        inverseLength = 1.0 / length;
        swingOffset = g.shuffle * 0.3;
        direction = g.motion;
        anyCycleAction = g.infinityActive || g.disintegrationActive || g.growActive;
    };
    readSettings();

    auto* left = wetBuffer.getWritePointer(0);
    auto* right = wetBuffer.getNumChannels() > 1 ? wetBuffer.getWritePointer(1) : nullptr;

    auto gL = gainLeft, gR = gainRight;
    auto raw = rawStep, lastRaw = lastRawStep, played = playedStep;
    auto backward = pingPongBackward;
    auto published = currentStep.load();
    bool anyGated = false;

    for (int i = firstSample; i < numSamples; ++i)
    {
        const auto p = firstPosition + i;

        // Place inside the 64-step cycle, in steps.
        const auto position = cycle.get(p) * 64.0 / samplesPerCycle;

        // Odd steps of the cycle start late by the swing offset; floor(fmod(position, 2)) is 1
        // exactly when the whole part of position is odd.
        const auto offset = ((int) position & 1) != 0 ? swingOffset : 0.0;

        raw = (int) std::floor(start + rangeRemainder(position - offset, length, inverseLength));

        int s = raw;
        bool turned = false;
        switch (direction)
        {
            case KRMotion::forward:
                backward = false;
                break;
            case KRMotion::backward:
                s = end - (raw - start);
                backward = true;
                break;
            case KRMotion::pingPong:
            default:
                if (raw != lastRaw)
                {
                    const auto wasBackward = backward;
                    if (played == end)
                        backward = true;
                    else if (played == start)
                        backward = false;
                    lastRaw = raw;
                    turned = backward != wasBackward;
                }
                s = backward ? end - (raw - start) : raw;
                break;
        }

        played = s;
        if (s != published)
        {
            published = s;
            currentStep.store(s);
        }

        if (cycleEndPending || anyCycleAction)
        {
            bool cycleEnd = false;
            if (anyCycleAction)
            {
                if (direction == KRMotion::pingPong)
                {
                    // Each turn of direction ends one pass, at either end of the range.
                    cycleEnd = turned;
                }
                else if (raw != lastRaw)
                {
                    lastRaw = raw;
                    cycleEnd = direction == KRMotion::forward ? raw == end : raw == start;
                }
            }

            if ((cycleEnd || cycleEndPending) && runCycleEnd())
                readSettings();
        }

        if (raw < 0 || s < 0 || s > 63)
            continue;

        const auto& g = gateSettings;
        const auto targetLeft = shapeLeft.target(g.left[(size_t) s], g.densityEnabled, p, offset);
        gL = gL + (targetLeft - gL) * c;

        if (g.stereo)
        {
            const auto targetRight = shapeRight.target(g.right[(size_t) s], g.densityEnabled, p, offset);
            gR = gR + (targetRight - gR) * c;
        }

        left[i] = (float) ((double) left[i] * gL);
        if (right != nullptr)
            right[i] = right[i] * (float) (g.stereo ? gR : gL);

        anyGated = true;
    }

    gainLeft = gL;
    gainRight = gR;
    rawStep = raw;
    lastRawStep = lastRaw;
    playedStep = played;
    pingPongBackward = backward;

    // Each hand-over to the MIDI output replaces the block's MIDI with the messages for that
    // sample's gains, so only the last gated sample's survives; handing over just that one gives
    // the same MIDI without building and discarding messages for every sample.
    return anyGated;
}

void KRSequencer::mixAndFilter(juce::AudioBuffer<float>& buffer)
{
    const auto wet = (float) gateSettings.dryWet;

    // The very first block starts from the present setting rather than ramping in from nothing.
    if (!mixStarted)
    {
        previousDryWet = wet;
        mixStarted = true;
    }

    const auto numSamples = buffer.getNumSamples();
    if (numSamples > 0)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGainRamp(ch, 0, numSamples, 1.0f - previousDryWet, 1.0f - wet);

        const auto wetChannels =
            juce::jmin((int) numChannels, buffer.getNumChannels(), wetBuffer.getNumChannels());
        for (int ch = 0; ch < wetChannels; ++ch)
            buffer.addFromWithRamp(ch, 0, wetBuffer.getReadPointer(ch), numSamples, previousDryWet, wet);
    }

    previousDryWet = wet;

    filter->processBlock(buffer);
}

//==============================================================================
void KRSequencer::setFilterFrequency(float frequency, bool fromHost)
{
    if (frequency == filterFrequency)
        return;

    const juce::ScopedLock sl(mutex);
    filterFrequency = frequency;
    filter->setFrequency(frequency);
    listeners.call([this](Listener& l) { l.filterFrequencyChanged(filterFrequency); });

    if (!fromHost)
        pushToHost(filterFrequencyParameter, normalisedOrZero((filterFrequency - 20.0f) / 19981.0f));
}

void KRSequencer::setFilterResonance(float resonance, bool fromHost)
{
    if (resonance == filterResonance)
        return;

    const juce::ScopedLock sl(mutex);
    filterResonance = resonance;
    filter->setResonance(resonance);
    listeners.call([this](Listener& l) { l.filterResonanceChanged(filterResonance); });

    if (!fromHost)
        pushToHost(filterResonanceParameter, normalisedOrZero((filterResonance - 1.0f) / 14.0f));
}

void KRSequencer::setFilterType(KRFilterType type, bool fromHost)
{
    if (type == filterType)
        return;

    const juce::ScopedLock sl(mutex);
    filterType = type;
    filter->setType(type);
    listeners.call([this](Listener& l) { l.filterTypeChanged(filterType); });

    if (!fromHost)
        pushToHost(filterTypeParameter, normalisedOrZero((float) filterType * 0.5f));
}

void KRSequencer::setFilterActive(bool active, bool fromHost)
{
    if (active == filterActive)
        return;

    const juce::ScopedLock sl(mutex);
    filterActive = active;
    filter->setActive(active);
    listeners.call([this](Listener& l) { l.filterActiveChanged(filterActive); });

    if (!fromHost)
        pushToHost(filterActiveParameter, filterActive ? 1.0f : 0.0f);
}
