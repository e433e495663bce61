#include "engine/KRSequencer.h"

#include "core/KRManager.h"
#include "core/KRPlayhead.h"
#include "engine/KRFilter.h"
#include "engine/KRMidiOut.h"
#include "engine/KRSequencerInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace krsequencer;

//==============================================================================
// Gate, dry/wet mix and filter settings
//==============================================================================

// The gate's arithmetic, in a namespace of its own: the place-keepers live on from block to
// block as members of the sequencer.
namespace krgate
{
/** fmod((double)p, length) for sample positions p >= 0 met in increasing order, exact to the
    last bit.

    fmod itself is exact but slow, and its cost grows with p / length (hours into a song). A
    remainder of an integer position is always representable, and while length is at least 2 (and
    below 2^52, so integers sit on its grid) the remainder m positions on follows from this one by
    adding m as long as that stays below length (the sum is itself a remainder, so it is exact),
    and the next one by subtracting length - 1 (also exact) once it would reach length. Nothing
    drifts however long it runs; any other jump falls back to fmod. Beyond 2^53 a position no
    longer converts to a double exactly, so the rounded position's remainder is not the last one
    plus one: there every position goes through fmod.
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
            if (incremental && p == position + 1 && p <= largestExactPosition)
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
        if (!incremental || 2.0 * m > length || value >= length - m || position > largestExactPosition - m)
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
    static constexpr juce::int64 largestExactPosition = (juce::int64)1 << 53;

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
constexpr int longestRun = 4096;

/** A left and a right gain. */
struct Gains
{
    double left = 0.0, right = 0.0;
};

/** Samples first..last of a run whose targets hold. The gains glide towards them sample by
    sample, each step depending on the last, until the glide settles: a step that leaves both
    gains as they were will leave them so for the rest of the run, which is then a plain
    multiplication. With a second channel, it takes the right gain in stereo and the left one
    otherwise; the right gain glides in stereo whether or not there is a channel for it. Returns
    the gains of the last sample. */
template <bool hasRight, bool stereo>
Gains glideRun(float* left, float* right, int first, int last, Gains gains, Gains targets, double c) noexcept
{
    auto gL = gains.left, gR = gains.right;
    const auto targetLeft = targets.left, targetRight = targets.right;
    auto j = first;

    while (j <= last)
    {
        const auto nextLeft = gL + (targetLeft - gL) * c;
        const auto nextRight = stereo ? gR + (targetRight - gR) * c : gR;
        const auto settled = nextLeft == gL && nextRight == gR;
        gL = nextLeft;
        gR = nextRight;

        left[j] = (float)((double)left[j] * gL);
        if constexpr (hasRight)
            right[j] = right[j] * (float)(stereo ? gR : gL);

        ++j;
        if (settled)
            break;
    }

    for (auto k = j; k <= last; ++k)
        left[k] = (float)((double)left[k] * gL);

    if constexpr (hasRight)
    {
        const auto gain = (float)(stereo ? gR : gL);
        for (auto k = j; k <= last; ++k)
            right[k] = right[k] * gain;
    }

    return {gL, gR};
}

/** glideRun for a block with or without a second channel, in stereo or not. */
Gains glideChannels(float* left, float* right, bool stereo, int first, int last, Gains gains, Gains targets,
                    double c) noexcept
{
    if (right == nullptr)
    {
        // A mono block gates one channel, but the right gain still follows its sequence: it
        // feeds the second MIDI output.
        if (stereo)
            return glideRun<false, true>(left, right, first, last, gains, targets, c);
        return glideRun<false, false>(left, right, first, last, gains, targets, c);
    }
    if (stereo)
        return glideRun<true, true>(left, right, first, last, gains, targets, c);
    return glideRun<true, false>(left, right, first, last, gains, targets, c);
}

float normalisedOrZero(float value)
{
    return value == value ? juce::jlimit(0.0f, 1.0f, value) : 0.0f;
}
} // namespace krgate

using namespace krgate;

/** Where the gate stands in the cycle and in the sub-pulses, kept from one block to the next: a
    block that follows on from the last one then counts on from where it ended instead of
    dividing its first position afresh. */
struct KRSequencer::GateClock
{
    /** Starts again from nothing when the lengths change (tempo, step length, sample rate). */
    void follow(double samplesPerCycle, double samplesPerStep)
    {
        if (samplesPerCycle != cycleLength)
        {
            cycleLength = samplesPerCycle;
            cycle.setLength(samplesPerCycle);
            dropHold();
        }

        if (samplesPerStep != stepLength)
        {
            stepLength = samplesPerStep;
            shapeLeft.setSamplesPerStep(samplesPerStep);
            shapeRight.setSamplesPerStep(samplesPerStep);
            dropHold();
        }
    }

    /** Forgets what the last look-ahead found: the next sample is worked out afresh. */
    void dropHold() { holdsThrough = std::numeric_limits<juce::int64>::min(); }

    Remainder cycle;
    PulseShape shapeLeft, shapeRight;
    double cycleLength = 0.0, stepLength = 0.0;

    // A look-ahead may reach past the end of its block: the targets it found hold through
    // `holdsThrough`, and the samples up to there, in this block and the blocks that follow on
    // from it, only glide towards them. Anything that could change a target drops the hold: new
    // settings or lengths, a block that is not gated, a block that does not follow on.
    juce::int64 holdsThrough = std::numeric_limits<juce::int64>::min();
    juce::int64 nextPosition = std::numeric_limits<juce::int64>::min();
    Gains held; // the targets
};

// Built and destroyed here, where the gate's clock is complete.
KRSequencer::KRSequencer(KRManager& managerToUse)
    : manager(managerToUse), playhead(&managerToUse.playhead), gateClock(std::make_unique<GateClock>())
{
    // The generator starts from a fixed seed and is then reseeded, so no two instances draw alike.
    randomGenerator.setSeedRandomly();
    filter = std::make_unique<KRFilter>();
}

KRSequencer::~KRSequencer() = default;

void KRSequencer::prepareToPlay(double sampleRate, int samplesPerBlock, int newNumChannels)
{
    numChannels = newNumChannels;
    filter->prepare(sampleRate, samplesPerBlock, newNumChannels);
    wetBuffer.setSize(newNumChannels, samplesPerBlock);
}

//==============================================================================
void KRSequencer::copyGateSettings()
{
    // Under the mutex: no change can slip in between reading the count and copying.
    copiedChangeCount = changeCount.load(std::memory_order_relaxed);

    gateClock->dropHold();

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

    g.length = (juce::uint8)(g.end - g.start) + 1;
    g.inverseLength = 1.0 / g.length;
    g.swingOffset = std::isfinite(g.shuffle) ? g.shuffle * 0.3 : 0.0; // NaN would make every step undefined
    // Smoothing outside 0..1 would make the glide overshoot and grow without end.
    g.glide = 0.1 - 0.099 * (std::isfinite(g.smooth) ? juce::jlimit(0.0, 1.0, g.smooth) : 0.5);
    g.anyCycleAction = g.infinityActive || g.disintegrationActive || g.growActive;
}

void KRSequencer::refreshGateSettings()
{
    // Nothing changed since the last copy: nothing to do, which is what most blocks find.
    if (changeCount.load(std::memory_order_acquire) == copiedChangeCount)
        return;

    // A setter on another thread holds the mutex only briefly; rather than wait for it, the
    // block runs on the settings of the previous block.
    const juce::ScopedTryLock tl(mutex);
    if (tl.isLocked())
        copyGateSettings();
}

bool KRSequencer::runCycleEnd()
{
    // What the actions raise runs once the mutex is released (a block the message thread runs
    // delivers it there).
    const krk::DeferredNotifications deferred;
    const juce::ScopedTryLock tl(mutex);
    if (!tl.isLocked())
    {
        cycleEndPending = true;
        return false;
    }

    // The actions' setters are part of this one change, made under a lock got by trying.
    const KROrderedChange change;

    cycleEndPending = false;

    // The switches are read live, under the mutex: grow may have been switched by the
    // disintegration that ran just before it.
    if (infinityActive)
        infinityAction();
    if (disintegrationActive)
        disintegrationAction();
    if (growActive)
        growAction();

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

    const auto timing = playhead->getTiming();
    const auto playing = timing.playing;

    // All wet, as in the last block: the mix hands on the gated signal alone, so the gate works
    // on the block itself rather than on a copy.
    const auto allWet =
        playing && (float)gateSettings.dryWet == 1.0f && previousDryWet == 1.0f && !buffer.hasBeenCleared();
    auto& gated = allWet ? buffer : wetBuffer;

    // Reuses the prepared storage for any block that fits it.
    if (!allWet)
        wetBuffer.makeCopyOf(buffer, true);

    if (!playing)
    {
        currentStep.exchange(-1);
        wetBuffer.clear();
        gateClock->dropHold();
    }
    else if (gated.getNumSamples() > 0 && gated.getNumChannels() > 0)
    {
        gateBlock(gated, midiMessages, timing);
    }

    mixAndFilter(buffer, gated);
}

void KRSequencer::gateBlock(juce::AudioBuffer<float>& target, juce::MidiBuffer& midiMessages,
                            const KRPlayhead::Timing& timing)
{
    const auto numSamples = target.getNumSamples();
    auto& clock = *gateClock;
    const auto firstPosition = timing.position;
    if (firstPosition != clock.nextPosition)
        clock.dropHold();
    clock.nextPosition = firstPosition + numSamples;

    const auto samplesPerCycle = timing.samplesPerCycle;
    const auto samplesPerStep = timing.samplesPerStep;
    if (!(samplesPerCycle > 0.0 && samplesPerStep > 0.0) || !std::isfinite(samplesPerCycle))
        return;

    // Positions before zero (a host's pre-roll) lie outside the pattern: those samples are left
    // as they came, nothing is published and no cycle ends there.
    // (Compared rather than negated: the most negative position has no positive counterpart.)
    const int firstSample = firstPosition >= 0                          ? 0
                            : firstPosition <= -(juce::int64)numSamples ? numSamples
                                                                        : (int)-firstPosition;
    if (firstSample >= numSamples)
        return;

    const auto c = gateSettings.glide;

    clock.follow(samplesPerCycle, samplesPerStep);

    auto* left = target.getWritePointer(0);
    auto* right = target.getNumChannels() > 1 ? target.getWritePointer(1) : nullptr;

    // A gain that is no number would stay so for good (the glide feeds on it): start it afresh.
    auto gL = std::isfinite(gainLeft) ? gainLeft : 0.0;
    auto gR = std::isfinite(gainRight) ? gainRight : 0.0;

    // Most blocks lie wholly inside a stretch whose targets an earlier look-ahead found: they
    // only glide, and nothing else of the gate's state moves.
    if (firstPosition >= 0 && firstPosition + (numSamples - 1) <= clock.holdsThrough)
    {
        const auto gains =
            glideChannels(left, right, gateSettings.stereo, 0, numSamples - 1, {gL, gR}, clock.held, c);
        gainLeft = gains.left;
        gainRight = gains.right;
        manager.midiOut.sendMidiOut(midiMessages, (float)gains.left, (float)gains.right);
        return;
    }

    auto& cycle = clock.cycle;
    auto& shapeLeft = clock.shapeLeft;
    auto& shapeRight = clock.shapeRight;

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
        length = g.length;
        inverseLength = g.inverseLength;
        swingOffset = g.swingOffset;
        direction = g.motion;
        anyCycleAction = g.anyCycleAction;
    };
    readSettings();

    auto passCell = lastPassCell;
    auto raw = rawStep, lastRaw = lastRawStep, played = playedStep;
    auto backward = pingPongBackward;
    auto published = currentStep.load();
    bool anyGated = false;

    // Samples first..last only glide towards targets found to hold for them.
    // The gains are handed in and back by value: kept in registers, they never make the
    // processor wait for a store to reach memory before reading them again.
    auto glide = [&](int first, int last, Gains from, Gains targets) -> Gains
    { return glideChannels(left, right, gateSettings.stereo, first, last, from, targets, c); };

    // A block that follows on from one whose look-ahead reached into it starts by gliding.
    int firstWorkedOut = firstSample;
    if (firstPosition >= 0 && firstPosition <= clock.holdsThrough)
    {
        const auto last = (int)juce::jmin((juce::int64)numSamples - 1, clock.holdsThrough - firstPosition);
        const auto gains = glide(0, last, {gL, gR}, clock.held);
        gL = gains.left;
        gR = gains.right;
        anyGated = true;
        firstWorkedOut = last + 1;
    }

    for (int i = firstWorkedOut; i < numSamples; ++i)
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
                if (length == 1)
                {
                    // A one-step range plays that step once per pass, and every pass starts a
                    // new step of the cycle: each one ends a cycle, whatever the motion.
                    const auto cell = (int)std::floor(position - offset);
                    cycleEnd = cell != passCell;
                    passCell = cell;
                }
                else if (direction == KRMotion::pingPong)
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
        // then needs only the glide. A run that fails is halved until one holds. The run may
        // reach past the end of the block: the blocks that follow on glide through the rest.
        if (cycleEndPending || passes < 0.0)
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
        int run = longestRun;
        while (run > 0 && !sameAt(run, cycleAhead))
            run /= 2;
        if (run == 0)
            continue;

        cycle.moveTo(p + run, cycleAhead);
        shapeLeft.moveAhead(targetLeft, p + run);
        if (stereo)
            shapeRight.moveAhead(targetRight, p + run);

        clock.holdsThrough = p + run;
        clock.held = {targetLeft.level, targetRight.level};

        const auto last = juce::jmin(i + run, numSamples - 1);
        const auto gains = glide(i + 1, last, {gL, gR}, clock.held);
        gL = gains.left;
        gR = gains.right;
        i = last;
    }

    gainLeft = gL;
    gainRight = gR;
    lastPassCell = passCell;
    rawStep = raw;
    lastRawStep = lastRaw;
    playedStep = played;
    pingPongBackward = backward;

    // Each hand-over to the MIDI output replaces the block's MIDI with the messages for that
    // sample's gains, so only the last gated sample's survives; handing over just that one gives
    // the same MIDI without building and discarding messages for every sample.
    if (anyGated)
        manager.midiOut.sendMidiOut(midiMessages, (float)gL, (float)gR);
}

void KRSequencer::mixAndFilter(juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& gatedBuffer)
{
    const auto wet = (float)gateSettings.dryWet;

    // The very first block starts from the present setting rather than ramping in from nothing.
    if (!mixStarted)
    {
        previousDryWet = wet;
        mixStarted = true;
    }

    const auto numSamples = buffer.getNumSamples();
    const auto wetChannels =
        juce::jmin((int)numChannels, buffer.getNumChannels(), gatedBuffer.getNumChannels());

    if (numSamples > 0 && wet == previousDryWet && !buffer.hasBeenCleared())
    {
        // An unchanged setting: constant gains, in one pass per channel instead of JUCE's two
        // (a dry share of 0 clears, a wet share of 0 adds nothing), with the same sums.
        const auto dryGain = 1.0f - wet;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* out = buffer.getWritePointer(ch);
            const auto* gated = ch < wetChannels ? gatedBuffer.getReadPointer(ch) : nullptr;

            if (wet == 0.0f || (gated == nullptr && dryGain == 1.0f))
                continue;

            if (gated == nullptr && dryGain == 0.0f)
                juce::FloatVectorOperations::clear(out, numSamples);
            else if (gated == nullptr)
                juce::FloatVectorOperations::multiply(out, dryGain, numSamples);
            else if (dryGain == 0.0f)
                for (int i = 0; i < numSamples; ++i)
                    out[i] = gated[i] + 0.0f; // the cleared dry plus the wet (a negative zero turns positive)
            else
                for (int i = 0; i < numSamples; ++i)
                    out[i] = out[i] * dryGain + gated[i] * wet;
        }
    }
    else if (numSamples > 0)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGainRamp(ch, 0, numSamples, 1.0f - previousDryWet, 1.0f - wet);

        for (int ch = 0; ch < wetChannels; ++ch)
            buffer.addFromWithRamp(ch, 0, gatedBuffer.getReadPointer(ch), numSamples, previousDryWet, wet);
    }

    previousDryWet = wet;

    filter->processBlock(buffer);
}

//==============================================================================
void KRSequencer::setFilterFrequency(float frequency, bool fromHost)
{
    if (frequency == filterFrequency)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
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

    const Deferred deferred;
    const ScopedChange change(*this);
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

    const Deferred deferred;
    const ScopedChange change(*this);
    filterType = type;
    filter->setType(type);
    listeners.call([this](Listener& l) { l.filterTypeChanged(filterType); });

    if (!fromHost)
        pushToHost(filterTypeParameter, normalisedOrZero((float)filterType.load() * 0.5f));
}

void KRSequencer::setFilterActive(bool active, bool fromHost)
{
    if (active == filterActive)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    filterActive = active;
    filter->setActive(active);
    listeners.call([this](Listener& l) { l.filterActiveChanged(filterActive); });

    if (!fromHost)
        pushToHost(filterActiveParameter, filterActive ? 1.0f : 0.0f);
}
