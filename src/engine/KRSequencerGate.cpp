#include "engine/KRSequencer.h"

#include "core/KRManager.h"
#include "core/KRPlayhead.h"
#include "engine/KRFilter.h"
#include "engine/KRMidiOut.h"

#include <cmath>
#include <limits>

namespace
{
/** fmod(p, length) for sample positions p >= 0 met in increasing order, exact to the last bit.

    fmod itself is exact but slow, and its cost grows with p / length (hours into a song). A
    remainder of an integer position is always representable, and while length is at least 2 (and
    below 2^52, so integers sit on its grid) the remainder m positions on follows from this one by
    adding m as long as that stays below length (the sum is itself a remainder, so it is exact),
    and the next one by subtracting length - 1 (also exact) once it would reach length. Nothing
    drifts however long it runs; any other jump falls back to fmod.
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
                value = std::fmod((double)p, length);
            position = p;
        }
        return value;
    }

    /** The remainder m positions after the last one asked for, when no multiple of the length
        lies in between (length - m is exact while m is at most half the length). */
    bool ahead(int m, double& result) const
    {
        if (!incremental || 2.0 * m > length || value >= length - m)
            return false;
        result = value + m;
        return true;
    }

    void moveTo(juce::int64 p, double v)
    {
        position = p;
        value = v;
    }

private:
    double length = 1.0, lengthMinusOne = 0.0, value = 0.0;
    juce::int64 position = std::numeric_limits<juce::int64>::min();
    bool incremental = false;
};

/** fmod(x, length) for a whole length of 1..256, exact: for 0 <= x <= 65 the estimated quotient
    is corrected until x minus quotient times length (computed exactly) lies in 0..length.
    quotient receives the lengths taken off, or -1 where fmod itself had to run. */
inline double rangeRemainder(double x, int length, double inverseLength, double& quotient)
{
    if (!(x >= 0.0 && x <= 65.0))
    {
        quotient = -1.0;
        return std::fmod(x, (double)length);
    }

    auto q = (double)(int)(x * inverseLength);
    auto r = x - q * length;
    if (r < 0.0)
    {
        q -= 1.0;
        r = x - q * length;
    }
    else if (r >= length)
    {
        q += 1.0;
        r = x - q * length;
    }
    quotient = q;
    return r;
}

/** Where a sub-pulse phase lies: 0 before the sounding half, 1 inside it, 2 after it. */
inline int windowOf(double phase)
{
    return phase < 0.0 ? 0 : (phase < 0.5 ? 1 : 2);
}

/** The target level of one sequence at a sample, with what it takes to tell whether a later
    sample of the same step has the same target. */
struct Target
{
    double level = 0.0;
    int tracker = -1; // -1 the level holds for the whole step; 0..2 the sub-pulse tracker; 3 none
    int window = 1;
    double aheadValue = 0.0;
};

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

    Target target(const KRStep& step, bool densityEnabled, juce::int64 p, double offset)
    {
        Target t;
        const int k = densityEnabled ? (int)step.density - 1 : 0;
        if (k == 0)
        {
            t.level = step.volume;
            return t;
        }

        // A density of 0 (only from a stored state) counts as a single sub-pulse.
        const int pulses = juce::jmax(k, 1);
        double phase;
        if (pulses <= 3)
        {
            t.tracker = pulses - 1;
            phase = pulse[t.tracker].get(p) / lengths[t.tracker] - offset;
        }
        else
        {
            t.tracker = 3;
            const auto length = samplesPerStep / pulses;
            phase = std::fmod((double)p, length) / length - offset;
        }

        t.window = windowOf(phase);
        t.level = t.window == 1 ? step.volume : 0.0;
        return t;
    }

    /** Whether the target m samples on is the same, no sub-pulse boundary lying in between. */
    bool sameAhead(Target& t, int m, double offset) const
    {
        if (t.tracker < 0)
            return true;
        if (t.tracker > 2 || !pulse[t.tracker].ahead(m, t.aheadValue))
            return false;
        return windowOf(t.aheadValue / lengths[t.tracker] - offset) == t.window;
    }

    void moveAhead(const Target& t, juce::int64 p)
    {
        if (t.tracker >= 0 && t.tracker <= 2)
            pulse[t.tracker].moveTo(p, t.aheadValue);
    }
};

/** The longest run of samples checked at once for an unchanged step. */
constexpr int longestRun = 64;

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
            manager.midiOut.sendMidiOut(midiMessages, (float)gainLeft, (float)gainRight);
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
    const int firstSample = firstPosition >= 0 ? 0 : (int)juce::jmin((juce::int64)numSamples, -firstPosition);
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
        length = (juce::uint8)(g.end - g.start) + 1;
        inverseLength = 1.0 / length;
        swingOffset = std::isfinite(g.shuffle) ? g.shuffle * 0.3 : 0.0; // NaN would make every step undefined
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
        const auto cycleValue = cycle.get(p);
        const auto position = cycleValue * 64.0 / samplesPerCycle;

        // Odd steps of the cycle start late by the swing offset; floor(fmod(position, 2)) is 1
        // exactly when the whole part of position is odd.
        const auto wholeSteps = (int)position;
        const auto offset = (wholeSteps & 1) != 0 ? swingOffset : 0.0;

        double passes;
        raw = (int)std::floor(start + rangeRemainder(position - offset, length, inverseLength, passes));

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
        const auto stereo = g.stereo;
        auto targetLeft = shapeLeft.target(g.left[(size_t)s], g.densityEnabled, p, offset);
        gL = gL + (targetLeft.level - gL) * c;

        Target targetRight;
        if (stereo)
        {
            targetRight = shapeRight.target(g.right[(size_t)s], g.densityEnabled, p, offset);
            gR = gR + (targetRight.level - gR) * c;
        }

        left[i] = (float)((double)left[i] * gL);
        if (right != nullptr)
            right[i] = right[i] * (float)(stereo ? gR : gL);

        anyGated = true;

        // Between step, swing and sub-pulse boundaries only the glide moves. A run of samples
        // ahead is checked at its last sample: every quantity above is monotonic in the position
        // while no remainder wraps, so equal values at both ends hold for the whole run, which
        // then needs only the glide. A run that fails is halved until one holds.
        if (cycleEndPending || passes < 0.0 || i + 1 >= numSamples)
            continue;

        auto sameAt = [&](int m, double& cycleAhead)
        {
            if (!cycle.ahead(m, cycleAhead))
                return false;
            const auto positionAhead = cycleAhead * 64.0 / samplesPerCycle;
            if ((int)positionAhead != wholeSteps)
                return false;
            double passesAhead;
            const auto rawAhead = (int)std::floor(
                start + rangeRemainder(positionAhead - offset, length, inverseLength, passesAhead));
            return passesAhead == passes && rawAhead == raw && shapeLeft.sameAhead(targetLeft, m, offset) &&
                   (!stereo || shapeRight.sameAhead(targetRight, m, offset));
        };

        double cycleAhead = 0.0;
        int run = juce::jmin(longestRun, numSamples - 1 - i);
        while (run > 0 && !sameAt(run, cycleAhead))
            run /= 2;
        if (run == 0)
            continue;

        const auto tL = targetLeft.level, tR = targetRight.level;
        const auto last = i + run;
        if (right == nullptr)
        {
            for (int j = i + 1; j <= last; ++j)
            {
                gL = gL + (tL - gL) * c;
                left[j] = (float)((double)left[j] * gL);
            }
        }
        else if (stereo)
        {
            for (int j = i + 1; j <= last; ++j)
            {
                gL = gL + (tL - gL) * c;
                gR = gR + (tR - gR) * c;
                left[j] = (float)((double)left[j] * gL);
                right[j] = right[j] * (float)gR;
            }
        }
        else
        {
            for (int j = i + 1; j <= last; ++j)
            {
                gL = gL + (tL - gL) * c;
                left[j] = (float)((double)left[j] * gL);
                right[j] = right[j] * (float)gL;
            }
        }

        cycle.moveTo(p + run, cycleAhead);
        shapeLeft.moveAhead(targetLeft, p + run);
        if (stereo)
            shapeRight.moveAhead(targetRight, p + run);
        i = last;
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
    const auto wet = (float)gateSettings.dryWet;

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
            juce::jmin((int)numChannels, buffer.getNumChannels(), wetBuffer.getNumChannels());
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
        pushToHost(filterTypeParameter, normalisedOrZero((float)filterType * 0.5f));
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
