#include "engine/KRSequencer.h"

#include "core/KRExposedParameter.h"
#include "core/KRGlobal.h"
#include "core/KRManager.h"
#include "core/KRParametersIDs.h"
#include "core/KRPlayhead.h"
#include "core/KRProcessor.h"
#include "core/KRStoredNumber.h"
#include "engine/KRFilter.h"
#include "engine/KRMidiOut.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <random>

KRSequencer::KRSequencer(KRManager& managerToUse)
    : manager(managerToUse), playhead(&managerToUse.playhead), gateClock(std::make_unique<GateClock>())
{
    // The generator starts from a fixed seed and is then reseeded, so no two instances draw alike.
    randomGenerator.setSeedRandomly();
    filter = std::make_unique<KRFilter>();
}

void KRSequencer::prepareToPlay(double sampleRate, int samplesPerBlock, int newNumChannels)
{
    numChannels = newNumChannels;
    filter->prepare(sampleRate, samplesPerBlock, newNumChannels);
    wetBuffer.setSize(newNumChannels, samplesPerBlock);
}

//==============================================================================
// Settings and step editing
//==============================================================================

namespace
{
// Setters hold their locks only while they change the shared data: what they notify and push
// waits, on the message thread, until the locks are released (off it, it is queued anyway).
using Deferred = krk::DeferredNotifications;

bool isTripletLength(KRNoteLength length)
{
    const auto q = static_cast<int>(length);
    return q >= 2 && q <= 10 && q % 2 == 0;
}

float toNormalised(bool on)
{
    return on ? 1.0f : 0.0f;
}

/** The timing model's setters take the processor's callback lock, which the audio thread holds
    for a whole block while it may take the sequencer's mutex. Setters that reach the timing model
    therefore take the callback lock before the mutex, never after it. */
const juce::CriticalSection& callbackLockOf(const KRManager& manager)
{
    static const juce::CriticalSection noProcessor;
    return manager.processor != nullptr ? manager.processor->getCallbackLock() : noProcessor;
}
} // namespace

//==============================================================================
void KRSequencer::pushToHost(KRExposedParameter* parameter, float normalisedValue)
{
    // The standalone application has no host parameters; a plug-in has them once the processor
    // has run the factories.
    if (parameter == nullptr || juce::JUCEApplicationBase::isStandaloneApp())
        return;

    manager.setExposedParameterValue(parameter, normalisedValue);
}

//==============================================================================
void KRSequencer::setDryWet(double newDryWet, bool fromHost)
{
    if (newDryWet == dryWet)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    dryWet = newDryWet;
    listeners.call([this](Listener& l) { l.dryWetChanged(dryWet); });

    if (!fromHost)
        pushToHost(dryWetParameter, static_cast<float>(dryWet));
}

void KRSequencer::setShuffle(double newShuffle, bool fromHost)
{
    if (newShuffle == shuffle)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    shuffle = newShuffle;
    listeners.call([this](Listener& l) { l.shuffleChanged(shuffle); });

    if (!fromHost)
        pushToHost(shuffleParameter, static_cast<float>(shuffle));
}

void KRSequencer::setSmooth(double newSmooth, bool fromHost)
{
    if (newSmooth == smooth)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    smooth = newSmooth;
    listeners.call([this](Listener& l) { l.smoothChanged(smooth); });

    if (!fromHost)
        pushToHost(smoothParameter, static_cast<float>(smooth));
}

void KRSequencer::setNumOfSteps(juce::uint8 newNumOfSteps, bool fromHost, bool followRange,
                                bool fromQuantization)
{
    if (newNumOfSteps == numOfSteps)
        return;

    const Deferred deferred;
    const juce::ScopedLock cl(callbackLockOf(manager));
    const ScopedChange change(*this);

    // The length slider and the host drag the range end along when the length grows; MIDI, undo,
    // state loading and the step-length rescaling leave it where it is.
    const bool grow = (followRange || fromHost) && newNumOfSteps > numOfSteps;

    numOfSteps = newNumOfSteps;
    if (!fromQuantization)
        unscaledNumOfStepsFraction = -1.0;

    updateFixedSteps();
    listeners.call([this](Listener& l) { l.numOfStepsChanged(numOfSteps); });

    const int last = numOfSteps - 1;
    const int newEnd = grow ? last : std::min(static_cast<int>(sequenceEnd), last);

    // A range that would hold fewer than three steps gets its start moved to the step before the
    // end; a range ending on step 0 has no step before it and stays on step 0.
    int newStart = newEnd - sequenceStart >= 2 ? static_cast<int>(sequenceStart) : newEnd - 1;
    newStart = std::max(0, newStart);

    setSequenceRange(
        {static_cast<juce::uint8>(newStart), static_cast<juce::uint8>(std::max(newStart, newEnd))},
        fromQuantization);

    if (!fromHost)
        pushToHost(
            numOfStepsParameter,
            juce::jlimit(0.0f, 1.0f, static_cast<float>(static_cast<int>(numOfSteps.load()) - 2) / 62.0f));
}

void KRSequencer::setSequenceRange(juce::Range<juce::uint8> range, bool fromQuantization)
{
    // The requested values are compared before they are limited.
    if (range.getStart() == sequenceStart && range.getEnd() == sequenceEnd)
        return;

    const Deferred deferred;
    const juce::ScopedLock cl(callbackLockOf(manager));
    const ScopedChange change(*this);

    if (!fromQuantization)
    {
        unscaledSequenceStart = -1.0;
        unscaledSequenceEnd = -1.0;
    }

    const int last = std::max(0, numOfSteps - 1);
    sequenceStart = static_cast<juce::uint8>(std::min(static_cast<int>(range.getStart()), last));
    sequenceEnd = static_cast<juce::uint8>(std::min(static_cast<int>(range.getEnd()), last));

    playhead->setRange(juce::Range<double>(sequenceStart, sequenceEnd), true);

    listeners.call([this](Listener& l)
                   { l.sequenceRangeChanged(juce::Range<juce::uint8>(sequenceStart, sequenceEnd)); });
}

void KRSequencer::setQuantization(KRNoteLength newQuantization, bool fromHost)
{
    if (newQuantization == quantization)
        return;

    const Deferred deferred;
    const juce::ScopedLock cl(callbackLockOf(manager));
    const ScopedChange change(*this);
    quantization = newQuantization;
    playhead->setQuantization(newQuantization);

    const bool wasTriplet = isTriplet;
    isTriplet = isTripletLength(newQuantization);

    // Switching between straight and triplet keeps the same number of groups (4 straight steps or
    // 3 triplet steps fill a quarter note). The fraction of a group and the range in groups are
    // kept, so switching back returns to the same length and range unless a limit applied.
    if (isTriplet != wasTriplet)
    {
        const int oldGroup = wasTriplet ? 3 : 4;
        const int newGroup = isTriplet ? 3 : 4;
        const int quotient = numOfSteps / oldGroup;
        const int remainder = numOfSteps % oldGroup;

        if (unscaledNumOfStepsFraction < 0.0)
            unscaledNumOfStepsFraction = static_cast<double>(remainder) / oldGroup;
        if (unscaledSequenceStart < 0.0)
            unscaledSequenceStart = static_cast<double>(sequenceStart) / oldGroup;
        if (unscaledSequenceEnd < 0.0)
            unscaledSequenceEnd = static_cast<double>(sequenceEnd) / oldGroup;

        int newLength = static_cast<int>((unscaledNumOfStepsFraction + quotient) * newGroup);
        if (isTriplet && newLength < 4)
            newLength = 3;
        if (!isTriplet && newLength > 64)
            newLength = 64;

        setNumOfSteps(static_cast<juce::uint8>(newLength), false, false, true);

        const int last = newLength - 1;
        const int newStart =
            juce::jlimit(0, last, static_cast<int>(std::round(unscaledSequenceStart * newGroup)));
        const int newEnd = std::max(
            newStart, juce::jlimit(0, last, static_cast<int>(std::round(unscaledSequenceEnd * newGroup))));

        setSequenceRange({static_cast<juce::uint8>(newStart), static_cast<juce::uint8>(newEnd)}, true);
    }

    listeners.call([this](Listener& l) { l.quantizationChanged(quantization, isTriplet); });

    if (!fromHost)
        pushToHost(quantizationParameter,
                   std::min(1.0f, static_cast<float>(static_cast<int>(quantization.load())) / 11.0f));
}

void KRSequencer::setMotion(KRMotion newMotion, bool fromHost)
{
    if (newMotion == motion)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    motion = newMotion;
    listeners.call([this](Listener& l) { l.motionChanged(motion); });

    if (!fromHost)
        pushToHost(motionParameter, static_cast<float>(static_cast<int>(motion.load())) * 0.5f);
}

void KRSequencer::setStereoSequencerActive(bool active, bool fromHost)
{
    if (active == stereoSequencerActive)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    stereoSequencerActive = active;
    listeners.call([this](Listener& l) { l.stereoSequencerActiveChanged(stereoSequencerActive); });

    if (!fromHost)
        pushToHost(stereoSequencerActiveParameter, toNormalised(stereoSequencerActive));
}

void KRSequencer::setLinkSequencersActive(bool active, bool fromHost)
{
    if (active == linkSequencersActive)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    linkSequencersActive = active;
    listeners.call([this](Listener& l) { l.linkSequencersActiveChanged(linkSequencersActive); });

    if (!fromHost)
        pushToHost(linkSequencersActiveParameter, toNormalised(linkSequencersActive));
}

void KRSequencer::setLockStepsActive(bool active, bool fromHost)
{
    if (active == lockStepsActive)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    lockStepsActive = active;
    listeners.call([this](Listener& l) { l.lockStepsActiveChanged(lockStepsActive); });

    if (!fromHost)
        pushToHost(lockStepsActiveParameter, toNormalised(lockStepsActive));
}

void KRSequencer::setBypassActive(bool active, bool fromHost)
{
    if (active == bypassActive)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    bypassActive = active;
    listeners.call([this](Listener& l) { l.baypassChanged(bypassActive); });

    if (!fromHost)
        pushToHost(bypassParameter, toNormalised(bypassActive));
}

void KRSequencer::setDensityEnabled(bool enabled, bool fromHost)
{
    // No unchanged test: every call stores, notifies and (from the editor) pushes again.
    const Deferred deferred;
    const ScopedChange change(*this);
    densityEnabled = enabled;
    listeners.call([enabled](Listener& l) { l.densityEnabledChanged(enabled); });

    if (!fromHost)
        pushToHost(densityEnabledParameter, toNormalised(densityEnabled));
}

void KRSequencer::setRandomMode(KRRandomMode mode, bool fromHost)
{
    if (mode == randomMode)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    randomMode = mode;
    listeners.call([this](Listener& l) { l.randomModeChanged(randomMode); });

    if (!fromHost)
        pushToHost(randomModeParameter, static_cast<float>(static_cast<int>(randomMode.load())));
}

//==============================================================================
void KRSequencer::setVolumeForSeqAndStep(bool isLeft, juce::uint8 step, double volume)
{
    const Deferred deferred;
    const ScopedChange change(*this);

    if ((isLeft || linkSequencersActive) && !stepsLeft[step].lock)
        stepsLeft[step].volume = volume;

    if ((!isLeft || linkSequencersActive) && !stepsRight[step].lock)
        stepsRight[step].volume = volume;

    updateFixedSteps();

    // Each step grid heeds only its own sequence, so a linked edit tells both.
    listeners.call([isLeft, step](Listener& l) { l.sequenceStepChanged(isLeft, step); });
    if (linkSequencersActive)
        listeners.call([isLeft, step](Listener& l) { l.sequenceStepChanged(!isLeft, step); });
}

void KRSequencer::setLockForStep(bool isLeft, juce::uint8 step)
{
    const Deferred deferred;
    const ScopedChange change(*this);

    auto& chosen = isLeft ? stepsLeft : stepsRight;
    auto& other = isLeft ? stepsRight : stepsLeft;

    chosen[step].lock = !chosen[step].lock;
    if (linkSequencersActive)
        other[step].lock = chosen[step].lock;

    // The complexity rebuild starts from the fixed steps, so they must see the new lock: a step
    // locked now keeps exactly what it holds now, and one unlocked now may be muted again.
    auto followLock = [this, step](const KRSteps& steps, KRSteps& fixed)
    {
        if (steps[step].lock)
            fixed[step] = steps[step];
        else
            fixed[step].lock = false;
    };

    const size_t side = isLeft ? 0 : 1;
    followLock(chosen, fixedSteps[side]);
    if (linkSequencersActive)
        followLock(other, fixedSteps[1 - side]);

    // One notification: a linked step grid refreshes the other sequence's lock as well.
    listeners.call([isLeft, step](Listener& l) { l.lockForStepChanged(isLeft, step); });
}

void KRSequencer::setStep(bool isLeft, juce::uint8 step, KRStep newStep, bool notify)
{
    const Deferred deferred;
    const ScopedChange change(*this);

    auto& steps = isLeft ? stepsLeft : stepsRight;
    if (!steps[step].lock)
        steps[step] = newStep;

    updateFixedSteps();

    if (notify)
        listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

void KRSequencer::setMoveSequenceToRight()
{
    const Deferred deferred;
    const ScopedChange change(*this);

    const auto n = static_cast<size_t>(std::min(64, static_cast<int>(numOfSteps.load())));
    for (auto* steps : {&stepsLeft, &stepsRight})
    {
        if (n <= 2)
            std::swap((*steps)[0], (*steps)[1]);
        else
            std::rotate(steps->begin(), steps->begin() + static_cast<std::ptrdiff_t>(n - 1),
                        steps->begin() + static_cast<std::ptrdiff_t>(n));
    }

    updateFixedSteps();
    listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

void KRSequencer::setMoveSequenceToLeft()
{
    const Deferred deferred;
    const ScopedChange change(*this);

    const auto n = static_cast<std::ptrdiff_t>(juce::jlimit(2, 64, static_cast<int>(numOfSteps.load())));
    for (auto* steps : {&stepsLeft, &stepsRight})
        std::rotate(steps->begin(), steps->begin() + 1, steps->begin() + n);

    updateFixedSteps();
    listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

//==============================================================================
// Pattern generation and density bursts
//==============================================================================

namespace
{
/** How many steps complexity silences in a sequence of the given length. Complexity 0 silences
    all of them, complexity 1 still silences one. Truncation (not rounding) is deliberate: 16 steps
    at 0.8 give 3.999... and so 3. */
int mutedStepCount(int length, double complexity)
{
    return static_cast<int>((std::max(1, length) - 1) * (1.0 - complexity) + 1.0);
}

/** A short-lived engine for one shuffle, seeded from the instance's own generator so that no
    generator is shared between instances running on different threads. */
std::minstd_rand makeShuffleEngine(juce::Random& random)
{
    const auto seed = static_cast<juce::uint32>(random.nextInt()) % 2147483647u;
    return std::minstd_rand(seed == 0 ? 1u : seed);
}

/** Linked sequences: every unlocked right step takes the level and density of the left step
    with the same index; a locked right step keeps its own. */
void copyToUnlocked(const KRSteps& from, KRSteps& to)
{
    for (size_t i = 0; i < to.size(); ++i)
    {
        if (to[i].lock)
            continue;

        to[i].volume = from[i].volume;
        to[i].density = from[i].density;
    }
}
} // namespace

//==============================================================================
void KRSequencer::updateFixedSteps()
{
    fixedSteps[0] = stepsLeft;
    fixedSteps[1] = stepsRight;

    for (auto& order : muteOrder)
    {
        order.resize(numOfSteps);
        std::iota(order.begin(), order.end(), 0);
    }

    auto leftEngine = makeShuffleEngine(randomGenerator);
    std::shuffle(muteOrder[0].begin(), muteOrder[0].end(), leftEngine);

    if (linkSequencersActive)
    {
        muteOrder[1] = muteOrder[0];
        return;
    }

    auto rightEngine = makeShuffleEngine(randomGenerator);
    std::shuffle(muteOrder[1].begin(), muteOrder[1].end(), rightEngine);
}

void KRSequencer::updateSequenceForComplexityChanged()
{
    const int muted = mutedStepCount(numOfSteps, complexity);

    stepsLeft = fixedSteps[0];
    stepsRight = fixedSteps[1];

    for (size_t side = 0; side < 2; ++side)
    {
        auto& steps = side == 0 ? stepsLeft : stepsRight;
        const auto& order = muteOrder[side];
        const int count = std::min(muted, static_cast<int>(order.size()));

        // A locked step among the first entries still uses up its place, so one fewer is silenced.
        for (int k = 0; k < count; ++k)
        {
            auto& step = steps[static_cast<size_t>(order[static_cast<size_t>(k)])];
            if (step.lock)
                continue;

            step.volume = 0.0;
            step.density = 1;
        }
    }

    listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

void KRSequencer::setComplexity(double newComplexity, bool fromHost, bool applyComplexity)
{
    if (newComplexity == complexity)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    complexity = newComplexity;

    // A running grow works on the steps that sound now, before the rebuild below changes them.
    if (disintegrationActive || growActive)
    {
        activeSteps[0] = getActiveStepsIndex(stepsLeft);
        activeSteps[1] = getActiveStepsIndex(stepsRight);
    }

    listeners.call([this](Listener& l) { l.complexityChanged(complexity); });

    if (!fromHost)
        pushToHost(complexityParameter, static_cast<float>(complexity));

    if (applyComplexity)
        updateSequenceForComplexityChanged();
}

void KRSequencer::setFlowMode(bool newFlowMode, bool fromHost)
{
    if (newFlowMode == flowMode)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    flowMode = newFlowMode;

    if (!fromHost)
        pushToHost(flowModeParameter, flowMode ? 1.0f : 0.0f);

    listeners.call([this](Listener& l) { l.flowModeChanged(flowMode); });
}

//==============================================================================
void KRSequencer::generateRandomSequence()
{
    const Deferred deferred;
    const ScopedChange change(*this);

    if (randomMode == KRRandomMode::remix)
    {
        const int count = numOfSteps >= 12 ? numOfSteps / 4 : 2;

        shuffleUnlocked(stepsLeft, count);
        if (linkSequencersActive)
            copyToUnlocked(stepsLeft, stepsRight);
        else
            shuffleUnlocked(stepsRight, count);

        updateFixedSteps();
        listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
        return;
    }

    auto fill = [this](KRSteps& steps)
    {
        for (size_t i = 0; i < numOfSteps; ++i)
        {
            if (steps[i].lock)
                continue;

            steps[i].volume = flowMode ? static_cast<double>(randomGenerator.nextFloat()) : 1.0;
            steps[i].density = 1;
        }
    };

    fill(stepsLeft);
    if (linkSequencersActive)
        copyToUnlocked(stepsLeft, stepsRight);
    else
        fill(stepsRight);

    // The fixed steps keep the full pattern, so a later complexity move can bring muted steps back.
    updateFixedSteps();
    updateSequenceForComplexityChanged();

    // The density draw refreshes the fixed steps itself: they then hold the muted pattern with
    // its densities, and a complexity move can only silence further steps of it.
    if (densityEnabled)
        randomDensitySteps(false);

    listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

void KRSequencer::shuffleUnlocked(KRSteps& steps, int count)
{
    if (numOfSteps < count)
        return;

    KRStepList unlocked;
    for (int i = 0; i < numOfSteps; ++i)
        if (!steps[(size_t)i].lock)
            unlocked.push_back(i);

    std::shuffle(unlocked.begin(), unlocked.end(), remixEngine);

    // Successive swaps rotate the contents of the first c chosen steps by one place.
    const auto c = std::min(static_cast<size_t>(std::max(count, 0)), unlocked.size());
    for (size_t j = 1; j < c; ++j)
        std::swap(steps[(size_t)unlocked[j - 1]], steps[(size_t)unlocked[j]]);
}

void KRSequencer::momentaryRemix(bool pressed)
{
    const Deferred deferred;
    const ScopedChange change(*this);
    instantHeld = pressed;

    if (pressed)
    {
        // Only the first press of a hold saves: a second press must not overwrite the state the
        // release goes back to.
        if (!momentarySaved)
        {
            savedSteps[0] = stepsLeft;
            savedSteps[1] = stepsRight;
            savedFixedSteps = fixedSteps;
            savedMuteOrder = muteOrder;
            momentarySaved = true;
        }

        generateRandomSequence();
        return;
    }

    if (!momentarySaved)
        return;

    stepsLeft = savedSteps[0];
    stepsRight = savedSteps[1];
    fixedSteps = savedFixedSteps;
    for (size_t side = 0; side < 2; ++side)
    {
        muteOrder[side] = savedMuteOrder[side];
        savedMuteOrder[side].clear();
    }
    momentarySaved = false;

    listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

void KRSequencer::reset()
{
    const Deferred deferred;
    const ScopedChange change(*this);

    for (auto& step : stepsLeft)
        step = {false, 0.0, 1};
    stepsRight = stepsLeft;

    // Without this a complexity move would rebuild the pattern from before the reset.
    updateFixedSteps();

    listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

void KRSequencer::resetLockSteps()
{
    const Deferred deferred;
    const ScopedChange change(*this);

    for (auto* steps : {&stepsLeft, &stepsRight})
        for (auto& step : *steps)
            step.lock = false;

    setLockStepsActive(false, false);
    updateFixedSteps();

    listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

//==============================================================================
void KRSequencer::densityReset(bool includeLocked, bool notify)
{
    const Deferred deferred;
    const ScopedChange change(*this);

    resetDensities(includeLocked);

    // The fixed steps follow, or a complexity move would bring the old densities back.
    updateFixedSteps();

    if (notify)
    {
        listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
        listeners.call([](Listener& l) { l.densityResetChanged(); });
    }
}

void KRSequencer::randomDensitySteps(bool notify)
{
    const Deferred deferred;
    const ScopedChange change(*this);

    resetDensities(false);
    listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
    listeners.call([](Listener& l) { l.densityResetChanged(); });

    drawDensities(stepsLeft);
    if (linkSequencersActive)
        copyToUnlocked(stepsLeft, stepsRight);
    else
        drawDensities(stepsRight);

    // The fixed steps follow, or a complexity move would drop the densities just drawn.
    updateFixedSteps();

    if (notify)
        listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

void KRSequencer::resetDensities(bool includeLocked)
{
    for (auto* steps : {&stepsLeft, &stepsRight})
        for (auto& step : *steps)
            if (includeLocked || !step.lock)
                step.density = 1;
}

void KRSequencer::drawDensities(KRSteps& steps)
{
    // Audible steps come first, so silent steps only get densities once every audible one has.
    KRStepList audible, silent;

    for (int i = 0; i < numOfSteps; ++i)
    {
        if (steps[(size_t)i].lock)
            continue;

        (steps[(size_t)i].volume > 0.0 ? audible : silent).push_back(i);
    }

    auto audibleEngine = makeShuffleEngine(randomGenerator);
    if (audible.size() >= 2)
        std::shuffle(audible.begin(), audible.end(), audibleEngine);

    auto silentEngine = makeShuffleEngine(randomGenerator);
    if (silent.size() >= 2)
        std::shuffle(silent.begin(), silent.end(), silentEngine);

    const int start = densityLimits.getStart();
    const int span = std::max(start, densityLimits.getEnd() + 1) - start; // 0 when end < start
    const size_t wanted = densityCounter;
    size_t given = 0;

    for (const auto* list : {&audible, &silent})
    {
        for (auto index : *list)
        {
            if (given >= wanted)
                return;

            const int density = span > 0 ? start + randomGenerator.nextInt(span) : start;
            steps[(size_t)index].density = static_cast<juce::uint8>(density);
            ++given;
        }
    }
}

void KRSequencer::setDensityLimits(juce::Range<juce::uint8> limits, bool notify)
{
    if (limits.getStart() == densityLimits.getStart() && limits.getEnd() == densityLimits.getEnd())
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    densityLimits = limits;

    if (notify)
        listeners.call([this](Listener& l) { l.densityLimitsChanged(densityLimits); });
}

void KRSequencer::setDensityForSlider(bool isLeft, juce::uint8 step, int density)
{
    const Deferred deferred;
    const ScopedChange change(*this);

    if ((isLeft || linkSequencersActive) && !stepsLeft[step].lock)
        stepsLeft[step].density = static_cast<juce::uint8>(density);

    if ((!isLeft || linkSequencersActive) && !stepsRight[step].lock)
        stepsRight[step].density = static_cast<juce::uint8>(density);

    updateFixedSteps();

    // Each step grid heeds only its own sequence, so a linked edit tells both.
    listeners.call([isLeft, step](Listener& l) { l.sequenceStepChanged(isLeft, step); });
    if (linkSequencersActive)
        listeners.call([isLeft, step](Listener& l) { l.sequenceStepChanged(!isLeft, step); });
}

void KRSequencer::setDensityCounter(int count, bool fromHost)
{
    const Deferred deferred;
    const ScopedChange change(*this);

    if (count == densityCounter)
        return;

    densityCounter = static_cast<juce::uint8>(count);
    listeners.call([this](Listener& l) { l.densityCounterChanged(densityCounter); });

    if (!fromHost)
        pushToHost(densityCountParameter, static_cast<float>(densityCounter) / 100.0f);
}

//==============================================================================
// Cycle actions: infinity, disintegration, grow
//==============================================================================

namespace
{
float cyclesToNormalised(juce::uint8 cycles)
{
    return juce::jlimit(0.0f, 1.0f, ((float)cycles - 1.0f) / 63.0f);
}

/** A count of 0 cycles can only come from a stored state or a direct write. Taken literally it
    would never end a run (the countdown passes 0 on its way down) and would push flow levels past
    full scale, so it counts as one cycle. */
int atLeastOneCycle(int cycles)
{
    return juce::jmax(1, cycles);
}

/** The unlocked steps of [start, end] that pass the test, in index order. */
template <typename Predicate>
KRStepList unlockedStepsInRange(const KRSteps& steps, int start, int end, Predicate&& test)
{
    KRStepList indices;
    for (int i = start; i <= end; ++i)
        if (!steps[(size_t)i].lock && test(steps[(size_t)i].volume))
            indices.push_back(i);
    return indices;
}

/** Gate mode: sets the level of at least one of the candidates, and of enough of them that the
    rest can be done in the passes left. The last pass (countdown 1 or 0) takes all of them. */
void setRandomShareOf(KRSteps& steps, KRStepList candidates, int countdown, double newLevel,
                      juce::Random& random)
{
    const auto quota = (int)candidates.size() / juce::jmax(1, countdown);
    int changed = 0;

    while (!candidates.empty())
    {
        const auto position = (size_t)random.nextInt((int)candidates.size());
        steps[(size_t)candidates[position]].volume = newLevel;
        candidates.erase(candidates.begin() + position);

        if (++changed >= quota)
            break;
    }
}

} // namespace

//==============================================================================
void KRSequencer::setInfinityActive(bool active, bool fromHost)
{
    if (active == infinityActive)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    infinityActive = active;
    infinityCycleCounter = 0;

    listeners.call([this](Listener& l) { l.infinityActiveChanged(infinityActive); });

    if (!fromHost)
        pushToHost(infinityActiveParameter, infinityActive ? 1.0f : 0.0f);
}

void KRSequencer::setInfinitySteps(juce::uint8 steps, bool fromHost)
{
    if (steps == infinitySteps)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    infinitySteps = steps;
    infinityCycleCounter = 0;

    listeners.call([this](Listener& l) { l.infinityStepsChanged(infinitySteps); });

    if (!fromHost)
        pushToHost(infinityStepsParameter, cyclesToNormalised(infinitySteps));
}

void KRSequencer::setDisintegrationActive(bool active, bool fromHost)
{
    if (active == disintegrationActive)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    disintegrationActive = active;

    if (active)
    {
        // Only one run at a time. The host did not switch grow off itself, so it is always told.
        if (growActive)
        {
            growActive = false;
            listeners.call([this](Listener& l) { l.growActiveChanged(growActive); });
            pushToHost(growActiveParameter, 0.0f);
        }

        disGrowCountdown = atLeastOneCycle(disGrowStepsSize);
    }

    listeners.call([this](Listener& l) { l.disintegrationActiveChanged(disintegrationActive); });

    if (!fromHost)
        pushToHost(disintegrationActiveParameter, disintegrationActive ? 1.0f : 0.0f);
}

void KRSequencer::setGrowActive(bool active, bool fromHost)
{
    if (active == growActive)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    growActive = active;

    if (active)
    {
        // In flow mode the run raises the steps that sound now; capture them before anything
        // else changes the pattern.
        activeSteps[0] = getActiveStepsIndex(stepsLeft);
        activeSteps[1] = getActiveStepsIndex(stepsRight);
        setDisintegrationActive(false, false);
        disGrowCountdown = atLeastOneCycle(disGrowStepsSize);
    }

    listeners.call([this](Listener& l) { l.growActiveChanged(growActive); });

    if (!fromHost)
        pushToHost(growActiveParameter, growActive ? 1.0f : 0.0f);
}

void KRSequencer::setDisGrowStepsSize(juce::uint8 steps, bool fromHost)
{
    if (steps == disGrowStepsSize)
        return;

    const Deferred deferred;
    const ScopedChange change(*this);
    disGrowStepsSize = steps;
    disGrowCountdown = atLeastOneCycle(steps); // a run in progress starts counting again

    listeners.call([this](Listener& l) { l.disGrowStepsSizeChanged(disGrowStepsSize); });

    if (!fromHost)
        pushToHost(disGrowStepsParameter, cyclesToNormalised(disGrowStepsSize));
}

KRStepList KRSequencer::getActiveStepsIndex(const KRSteps& steps)
{
    KRStepList indices;
    const int last = juce::jmin((int)sequenceEnd, (int)steps.size() - 1);

    for (int i = sequenceStart; i <= last; ++i)
        if (steps[(size_t)i].volume > 0.0)
            indices.push_back(i);

    return indices;
}

//==============================================================================
void KRSequencer::infinityAction()
{
    const int passes = ++infinityCycleCounter;

    if (passes >= atLeastOneCycle(infinitySteps))
    {
        // While INSTANT is held the user is listening to a remix that its release will undo;
        // a new pattern now would be thrown away with it.
        if (!instantHeld)
            generateRandomSequence();

        infinityCycleCounter = 0;
    }

    listeners.call([](Listener& l) { l.infinityCycleCounterChanged(); });
}

void KRSequencer::disintegrationAction()
{
    const Deferred deferred;
    const ScopedChange change(*this);

    const int countdown = juce::jmax(0, --disGrowCountdown);
    const int start = sequenceStart;
    const int end = juce::jmin((int)sequenceEnd, 63);

    auto disintegrate = [&](KRSteps& steps)
    {
        if (flowMode)
        {
            // Each pass takes a random part of this pass's share of every level, so the levels
            // fall unevenly and reach 0 together on the last pass.
            for (int i = start; i <= end; ++i)
            {
                auto& step = steps[(size_t)i];
                if (step.lock || step.volume <= 0.0)
                    continue;

                const float r = randomGenerator.nextFloat();

                if (countdown == 0)
                {
                    step.volume = 0.0;
                    continue;
                }

                const float share = (float)step.volume / (float)countdown;
                step.volume = (double)(float)(step.volume - (double)(r * share));
            }
            return;
        }

        setRandomShareOf(steps, unlockedStepsInRange(steps, start, end, [](double v) { return v > 0.0; }),
                         countdown, 0.0, randomGenerator);
    };

    disintegrate(stepsLeft);
    if (stereoSequencerActive)
        disintegrate(stepsRight);

    if (countdown == 0)
    {
        disGrowCountdown = atLeastOneCycle(disGrowStepsSize);
        setDisintegrationActive(false, false);
    }

    listeners.call([](Listener& l) { l.disGrowCycleCounterChanged(); });
    listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

void KRSequencer::grwoAction()
{
    const Deferred deferred;
    const ScopedChange change(*this);

    const int countdown = juce::jmax(0, --disGrowCountdown);
    const int start = sequenceStart;
    const int end = juce::jmin((int)sequenceEnd, 63);

    auto grow = [&](KRSteps& steps, size_t side)
    {
        const bool silent =
            std::none_of(steps.begin(), steps.end(), [](const KRStep& s) { return s.volume > 0.0; });

        if (silent)
        {
            // Nothing to grow from: scatter as many seeds over the whole sequence as a generated
            // pattern would leave audible, plus one.
            std::array<int, 64> order;
            std::iota(order.begin(), order.end(), 0);
            auto engine = makeShuffleEngine(randomGenerator);
            std::shuffle(order.begin(), order.end(), engine);

            const int length = numOfSteps;
            const auto muted = (int)((double)(juce::jmax(1, length) - 1) * (1.0 - complexity) + 1.0);
            const int seeds = juce::jlimit(0, (int)order.size(), length - muted + 1);

            for (int k = 0; k < seeds; ++k)
            {
                auto& step = steps[(size_t)order[(size_t)k]];
                if (step.lock)
                    continue;

                const float r = randomGenerator.nextFloat();
                step.volume = countdown == 0 ? 1.0 : (double)(r / (float)countdown);
            }

            activeSteps[0] = getActiveStepsIndex(stepsLeft);
            activeSteps[1] = getActiveStepsIndex(stepsRight);
        }

        if (flowMode)
        {
            const auto& listed = activeSteps[side];

            for (int i = start; i <= end; ++i)
            {
                auto& step = steps[(size_t)i];
                if (step.lock || std::find(listed.begin(), listed.end(), i) == listed.end())
                    continue;

                const float r = randomGenerator.nextFloat();

                if (countdown == 0)
                {
                    step.volume = 1.0;
                    continue;
                }

                const float share = (1.0f - (float)step.volume) / (float)countdown;
                step.volume = juce::jmin(1.0, (double)(float)(step.volume + (double)(r * share)));
            }
            return;
        }

        setRandomShareOf(steps, unlockedStepsInRange(steps, start, end, [](double v) { return v < 1.0; }),
                         countdown, 1.0, randomGenerator);
    };

    grow(stepsLeft, 0);
    if (stereoSequencerActive)
        grow(stepsRight, 1);

    if (countdown == 0)
    {
        disGrowCountdown = atLeastOneCycle(disGrowStepsSize);
        setGrowActive(false, false);
    }

    listeners.call([](Listener& l) { l.disGrowCycleCounterChanged(); });
    listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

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

// Here, where the gate's clock is complete.
KRSequencer::~KRSequencer() = default;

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

    const auto playing = playhead->isPlaying.load();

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
        gateBlock(gated, midiMessages);
    }

    mixAndFilter(buffer, gated);
}

void KRSequencer::gateBlock(juce::AudioBuffer<float>& target, juce::MidiBuffer& midiMessages)
{
    const auto numSamples = target.getNumSamples();
    auto& clock = *gateClock;
    const auto firstPosition = playhead->samplePosition.load();
    if (firstPosition != clock.nextPosition)
        clock.dropHold();
    clock.nextPosition = firstPosition + numSamples;

    const auto samplesPerCycle = playhead->samplesPerCycle.load();
    const auto samplesPerStep = playhead->samplesPerStep.load();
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

//==============================================================================
// State
//==============================================================================

// A stored state is outside input: a file may be damaged or written by hand. Values that the
// engine indexes with or that drive the timing are brought into range here; a well-formed state
// passes through unchanged.
namespace
{
int readInt(const juce::XmlElement& e, const char* name, int defaultValue, int minValue, int maxValue)
{
    // Not getIntAttribute: a number beyond int would wrap round to some value inside the range.
    return KRStoredNumber::readInt(e, name, defaultValue, minValue, maxValue);
}

double readDouble(const juce::XmlElement& e, const juce::String& name, double defaultValue, double minValue,
                  double maxValue)
{
    const auto value = e.getDoubleAttribute(name, defaultValue);
    return std::isfinite(value) ? juce::jlimit(minValue, maxValue, value) : defaultValue;
}

void writeSteps(juce::XmlElement& e, const KRSteps& steps, const char* side, int firstIndex)
{
    const juce::String lockName = juce::String("steps") + side + "Lock";
    const juce::String volumeName = juce::String("steps") + side + "Volume";
    const juce::String densityName = juce::String("steps") + side + "Density";

    for (int i = 0; i < 64; ++i)
    {
        const auto n = juce::String(i + firstIndex);
        e.setAttribute(lockName + n, steps[(size_t)i].lock ? 1 : 0);
        e.setAttribute(volumeName + n, steps[(size_t)i].volume);
        e.setAttribute(densityName + n, (int)steps[(size_t)i].density);
    }
}

void readSteps(const juce::XmlElement& e, KRSteps& steps, const char* side, int firstIndex)
{
    const juce::String lockName = juce::String("steps") + side + "Lock";
    const juce::String volumeName = juce::String("steps") + side + "Volume";
    const juce::String densityName = juce::String("steps") + side + "Density";

    for (int i = 0; i < 64; ++i)
    {
        const auto n = juce::String(i + firstIndex);
        auto& step = steps[(size_t)i];
        step.lock = e.getBoolAttribute(lockName + n, false);
        step.volume = readDouble(e, volumeName + n, 0.5, 0.0, 1.0);
        step.density = (juce::uint8)readInt(e, (densityName + n).toRawUTF8(), 1, 1, 4);
    }
}
} // namespace

void KRSequencer::saveStateToXml(juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    // Only the copy is made under the mutex: building the XML takes far longer, and meanwhile
    // the audio thread would keep a learned function or a cycle end waiting.
    struct Copy
    {
        int quantization, numSteps, densityCount, filterType, infinitySteps, disGrowSteps, motion, randomMode;
        int start, end;
        double shuffle, smooth, dryWet, complexity, filterFrequency, filterResonance;
        bool lockSteps, densityEnabled, filterActive, infinityActive, disActive, growActive, stereo, link,
            flow, bypass;
        KRSteps left, right;
    } c;
    {
        const juce::ScopedLock sl(mutex);
        c = {(int)quantization.load(),
             (int)numOfSteps.load(),
             (int)densityCounter.load(),
             (int)filterType.load(),
             (int)infinitySteps.load(),
             (int)disGrowStepsSize.load(),
             (int)motion.load(),
             (int)randomMode.load(),
             (int)sequenceStart.load(),
             (int)sequenceEnd.load(),
             shuffle,
             smooth,
             dryWet,
             complexity,
             (double)filterFrequency,
             (double)filterResonance,
             lockStepsActive,
             densityEnabled,
             filterActive,
             infinityActive,
             disintegrationActive,
             growActive,
             stereoSequencerActive,
             linkSequencersActive,
             flowMode,
             bypassActive,
             stepsLeft,
             stepsRight};
    }

    auto& e = *element;
    e.setAttribute("quantization", c.quantization);
    e.setAttribute("numSteps", c.numSteps);
    e.setAttribute("shuffle", c.shuffle);
    e.setAttribute("smooth", c.smooth);
    e.setAttribute("dryWet", c.dryWet);
    e.setAttribute("lockStep", c.lockSteps ? 1 : 0);
    e.setAttribute("densityCount", c.densityCount);
    e.setAttribute("densityEnabled", c.densityEnabled ? 1 : 0);
    e.setAttribute("filterFrequency", c.filterFrequency);
    e.setAttribute("filterResonance", c.filterResonance);
    e.setAttribute("filterType", c.filterType);
    e.setAttribute("filterActive", c.filterActive ? 1 : 0);
    e.setAttribute("infinityActive", c.infinityActive ? 1 : 0);
    e.setAttribute("infinitySteps", c.infinitySteps);
    e.setAttribute("disActive", c.disActive ? 1 : 0);
    e.setAttribute("growActive", c.growActive ? 1 : 0);
    e.setAttribute("disGrowSteps", c.disGrowSteps);
    e.setAttribute("stereoSequencerActive", c.stereo ? 1 : 0);
    e.setAttribute("linkSequencerActive", c.link ? 1 : 0);
    e.setAttribute("motionActive", c.motion);
    e.setAttribute("flowMode", c.flow ? 1 : 0);
    e.setAttribute("complexity", c.complexity);
    e.setAttribute("randomMode", c.randomMode);
    e.setAttribute("bypass", c.bypass ? 1 : 0);
    e.setAttribute("sequenceStart", c.start);
    e.setAttribute("sequenceEnd", c.end);

    writeSteps(e, c.left, "Left", 0);
    writeSteps(e, c.right, "Right", 64);
}

void KRSequencer::loadStateFromXml(juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    // The callback lock before the mutex, in the order the audio thread takes them.
    const Deferred deferred;
    const juce::ScopedLock cl(callbackLockOf(manager));
    const ScopedChange change(*this);
    const auto& e = *element;

    // Step length first, then the length and the range: a straight/triplet switch rescales the
    // length and range, and the stored ones must win.
    setQuantization((KRNoteLength)readInt(e, "quantization", 7, 0, 11), false);
    setNumOfSteps((juce::uint8)readInt(e, "numSteps", 16, 2, 64), false, false, false);
    setShuffle(readDouble(e, "shuffle", 0.0, 0.0, 1.0), false);
    setSmooth(readDouble(e, "smooth", 0.5, 0.0, 1.0), false);
    setDryWet(readDouble(e, "dryWet", 1.0, 0.0, 1.0), false);
    setLockStepsActive(e.getBoolAttribute("lockStep", false), false);
    setDensityCounter(readInt(e, "densityCount", 0, 0, 100), false);
    setDensityEnabled(e.getBoolAttribute("densityEnabled", false), false);
    setFilterFrequency((float)readDouble(e, "filterFrequency", 1000.0, 20.0, 20001.0), false);
    setFilterResonance((float)readDouble(e, "filterResonance", 1.0, 1.0, 15.0), false);
    setFilterType((KRFilterType)readInt(e, "filterType", 0, 0, 2), false);
    setFilterActive(e.getBoolAttribute("filterActive", false), false);
    setInfinityActive(e.getBoolAttribute("infinityActive", false), false);
    setInfinitySteps((juce::uint8)readInt(e, "infinitySteps", 1, 1, 64), false);
    setDisintegrationActive(e.getBoolAttribute("disActive", false), false);
    setGrowActive(e.getBoolAttribute("growActive", false), false);
    setDisGrowStepsSize((juce::uint8)readInt(e, "disGrowSteps", 32, 1, 64), false);
    setStereoSequencerActive(e.getBoolAttribute("stereoSequencerActive", true), false);
    setLinkSequencersActive(e.getBoolAttribute("linkSequencerActive", false), false);
    setMotion((KRMotion)readInt(e, "motionActive", 0, 0, 2), false);
    setFlowMode(e.getBoolAttribute("flowMode", false), false);
    setComplexity(readDouble(e, "complexity", 0.55, 0.0, 1.0), false, true);
    setRandomMode((KRRandomMode)readInt(e, "randomMode", 0, 0, 1), false);
    setBypassActive(e.getBoolAttribute("bypass", false), false);

    const auto start = (juce::uint8)readInt(e, "sequenceStart", 0, 0, 63);
    const auto end = (juce::uint8)readInt(e, "sequenceEnd", 15, 0, 63);
    setSequenceRange(juce::Range<juce::uint8>(start, juce::jmax(start, end)), false);

    readSteps(e, stepsLeft, "Left", 0);
    readSteps(e, stepsRight, "Right", 64);

    // The loaded pattern becomes the one complexity shapes from now on; otherwise the first
    // complexity move would bring back the pattern that was there before the load.
    updateFixedSteps();

    listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

//==============================================================================
// Host parameters
//==============================================================================

// Every host parameter is a view of one sequencer setting: the value functions convert between
// the host's 0..1 and the setting, and the text functions show and read the setting. Each row
// derives its set function and its text from one conversion, so the text a host shows for a
// value always names the setting that value would select.

namespace
{
using ParameterRange = juce::NormalisableRange<float>;

/** The whole number nearest to x, halves to the even neighbour. */
int nearest(float x)
{
    return (int)std::nearbyint(x);
}

KRExposedParameterBinding declare(const juce::String& identifier, int numSteps, float defaultValue)
{
    KRExposedParameterBinding binding;
    binding.name = identifier.replace("_", " ");
    binding.numSteps = numSteps;
    binding.isDiscrete = true;
    binding.defaultValue = defaultValue;
    binding.isMetaParameter = true;
    return binding;
}

KRExposedParameter* publish(KRExposedParameter*& slot, const KRExposedParameterBinding& binding)
{
    slot = new KRExposedParameter(binding);
    return slot;
}

//==============================================================================
// Reading what a user typed into a host's field. Each reader accepts the texts its parameter
// shows (the unit may be left out, letter case does not matter) and nothing else; a text it
// cannot read leaves the parameter where it is.

bool isPlainNumber(const juce::String& text)
{
    auto p = text.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;
    bool point = false;

    for (; !p.isEmpty(); ++p)
    {
        if (p.isDigit())
            ++digits;
        else if (*p == '.' && !point)
            point = true;
        else
            return false;
    }

    return digits > 0;
}

std::optional<float> readNumber(const juce::String& text, const juce::String& unit = {})
{
    auto t = text.trim();
    if (unit.isNotEmpty() && t.endsWithIgnoreCase(unit))
        t = t.dropLastCharacters(unit.length()).trimEnd();

    if (!isPlainNumber(t))
        return std::nullopt;

    return (float)t.getDoubleValue();
}

std::optional<int> readChoice(const juce::String& text, const juce::StringArray& choices)
{
    const auto index = choices.indexOf(text.trim(), true);
    return index >= 0 ? std::optional<int>(index) : std::nullopt;
}

const juce::StringArray switchTexts{"OFF", "ON"};
const juce::StringArray motionTexts{"FORWARD", "BACKWARD", "PING-PONG"};
const juce::StringArray filterTypeTexts{"LP", "BP", "HP"};

juce::String switchText(bool on)
{
    return switchTexts[on ? 1 : 0];
}

/** The text reader of a row: what was read as a normalised value, or the present value. */
template <typename Reader>
std::function<float(const juce::String&)> readOrKeep(std::function<float()> getValue, Reader read)
{
    return [getValue, read](const juce::String& text)
    {
        if (const auto value = read(text))
            return *value;
        return getValue();
    };
}

//==============================================================================
/** A setting kept as a double 0..1 and shown in percent. */
KRExposedParameterBinding percentRow(const juce::String& identifier, float defaultValue,
                                     std::function<void(double)> set, std::function<double()> get)
{
    auto binding = declare(identifier, 101, defaultValue);
    binding.setValue = [set](float v) { set((double)v); };
    binding.getValue = [get] { return (float)get(); };
    binding.valueToText = [](float v, int) { return juce::String(nearest(v * 100.0f)) + "%"; };
    binding.textToValue = readOrKeep(
        binding.getValue,
        [](const juce::String& text)
        {
            const auto percent = readNumber(text, "%");
            return percent ? std::optional<float>(juce::jlimit(0.0f, 1.0f, *percent / 100.0f)) : std::nullopt;
        });
    return binding;
}

/** A whole-numbered setting over a range, selected by truncating the expanded value. */
KRExposedParameterBinding countRow(const juce::String& identifier, int numSteps, ParameterRange range,
                                   int defaultSetting, std::function<void(int)> set, std::function<int()> get,
                                   std::function<juce::String(int)> text = {},
                                   std::function<std::optional<int>(const juce::String&)> read = {})
{
    if (!text)
        text = [](int setting) { return juce::String(setting); };

    if (!read)
        read = [range](const juce::String& typed) -> std::optional<int>
        {
            const auto number = readNumber(typed);
            if (!number)
                return std::nullopt;
            return juce::jlimit((int)range.start, (int)range.end, nearest(*number));
        };

    auto binding = declare(identifier, numSteps, range.convertTo0to1((float)defaultSetting));
    const auto settingFor = [range](float v) { return (int)range.convertFrom0to1(v); };

    binding.setValue = [set, settingFor](float v) { set(settingFor(v)); };
    binding.getValue = [get, range] { return range.convertTo0to1((float)get()); };
    binding.valueToText = [text, settingFor](float v, int) { return text(settingFor(v)); };
    binding.textToValue = readOrKeep(
        binding.getValue,
        [read, range](const juce::String& typed)
        {
            const auto setting = read(typed);
            return setting ? std::optional<float>(range.convertTo0to1((float)*setting)) : std::nullopt;
        });
    return binding;
}

/** An on/off setting. `isOn` is the rule by which a host value switches it on. */
KRExposedParameterBinding switchRow(const juce::String& identifier, bool defaultOn,
                                    std::function<bool(float)> isOn, std::function<void(bool)> set,
                                    std::function<bool()> get)
{
    auto binding = declare(identifier, 2, defaultOn ? 1.0f : 0.0f);
    binding.setValue = [set, isOn](float v) { set(isOn(v)); };
    binding.getValue = [get] { return get() ? 1.0f : 0.0f; };
    binding.valueToText = [isOn](float v, int) { return switchText(isOn(v)); };
    binding.textToValue = readOrKeep(binding.getValue,
                                     [](const juce::String& text)
                                     {
                                         const auto choice = readChoice(text, switchTexts);
                                         return choice ? std::optional<float>((float)*choice) : std::nullopt;
                                     });
    return binding;
}

bool anyButZero(float v)
{
    return v != 0.0f;
}

bool aboveHalf(float v)
{
    return v > 0.5f;
}

/** A plain float setting over a range, taken unrounded from the expanded value. */
KRExposedParameterBinding floatRow(const juce::String& identifier, int numSteps, ParameterRange range,
                                   float defaultSetting, const juce::String& unit,
                                   std::function<void(float)> set, std::function<float()> get)
{
    auto binding = declare(identifier, numSteps, range.convertTo0to1(defaultSetting));
    binding.setValue = [set, range](float v) { set(range.convertFrom0to1(v)); };
    binding.getValue = [get, range] { return range.convertTo0to1(get()); };
    binding.valueToText = [range, unit](float v, int)
    {
        const auto text = juce::String(range.convertFrom0to1(v));
        return unit.isEmpty() ? text : text + " " + unit;
    };
    binding.textToValue =
        readOrKeep(binding.getValue,
                   [range, unit](const juce::String& text)
                   {
                       const auto number = readNumber(text, unit);
                       return number ? std::optional<float>(range.convertTo0to1(*number)) : std::nullopt;
                   });
    return binding;
}
} // namespace

//==============================================================================
KRExposedParameter* KRSequencer::getDryWetParameter()
{
    return publish(dryWetParameter,
                   percentRow(
                       KRParametersIDs::dryWet, 1.0f, [this](double v) { setDryWet(v, true); },
                       [this] { return dryWet.load(); }));
}

KRExposedParameter* KRSequencer::getShuffleParameter()
{
    return publish(shuffleParameter,
                   percentRow(
                       KRParametersIDs::shuffle, 0.0f, [this](double v) { setShuffle(v, true); },
                       [this] { return shuffle.load(); }));
}

KRExposedParameter* KRSequencer::getSmoothParameter()
{
    return publish(smoothParameter,
                   percentRow(
                       KRParametersIDs::smoother, 0.5f, [this](double v) { setSmooth(v, true); },
                       [this] { return smooth.load(); }));
}

KRExposedParameter* KRSequencer::getComplexityParameter()
{
    return publish(complexityParameter,
                   percentRow(
                       KRParametersIDs::complexity, 0.55f, [this](double v) { setComplexity(v, true, true); },
                       [this] { return complexity.load(); }));
}

KRExposedParameter* KRSequencer::getNumOfStepsInSequencer()
{
    return publish(numOfStepsParameter,
                   countRow(
                       KRParametersIDs::sequenceLength, 63, ParameterRange(2.0f, 64.0f), 16,
                       [this](int n) { setNumOfSteps((juce::uint8)n, true, false, false); },
                       [this] { return (int)numOfSteps.load(); }));
}

KRExposedParameter* KRSequencer::getQuantizationParameter()
{
    return publish(quantizationParameter, countRow(
                                              KRParametersIDs::sequenceQuantization, 12,
                                              ParameterRange(0.0f, 11.0f), (int)KRNoteLength::sixteenth,
                                              [this](int q) { setQuantization((KRNoteLength)q, true); },
                                              [this] { return (int)quantization.load(); },
                                              [](int q) { return KRGlobal::QUANTIZATION_STRINGS[q]; },
                                              [](const juce::String& text)
                                              { return readChoice(text, KRGlobal::QUANTIZATION_STRINGS); }));
}

KRExposedParameter* KRSequencer::getMotionParameter()
{
    return publish(motionParameter,
                   countRow(
                       KRParametersIDs::motion, 3, ParameterRange(0.0f, 2.0f), 0,
                       [this](int m) { setMotion((KRMotion)m, true); }, [this] { return (int)motion.load(); },
                       [](int m) { return motionTexts[m]; },
                       [](const juce::String& text) { return readChoice(text, motionTexts); }));
}

KRExposedParameter* KRSequencer::getInfinityStepsParameter()
{
    return publish(infinityStepsParameter,
                   countRow(
                       KRParametersIDs::infinitySteps, 64, ParameterRange(1.0f, 64.0f), 1,
                       [this](int n) { setInfinitySteps((juce::uint8)n, true); },
                       [this] { return (int)infinitySteps.load(); }));
}

KRExposedParameter* KRSequencer::getInfinityActiveParameter()
{
    return publish(infinityActiveParameter, switchRow(
                                                KRParametersIDs::infinityActive, false, aboveHalf,
                                                [this](bool on) { setInfinityActive(on, true); },
                                                [this] { return infinityActive.load(); }));
}

KRExposedParameter* KRSequencer::getDisActiveParameter()
{
    return publish(disintegrationActiveParameter, switchRow(
                                                      KRParametersIDs::disEnabled, false, anyButZero,
                                                      [this](bool on) { setDisintegrationActive(on, true); },
                                                      [this] { return disintegrationActive.load(); }));
}

KRExposedParameter* KRSequencer::getGrowActiveParameter()
{
    return publish(growActiveParameter,
                   switchRow(
                       KRParametersIDs::growEnabled, false, anyButZero,
                       [this](bool on) { setGrowActive(on, true); }, [this] { return growActive.load(); }));
}

KRExposedParameter* KRSequencer::getDisGrowStepsParameter()
{
    return publish(disGrowStepsParameter, countRow(
                                              KRParametersIDs::disGrowSteps, 64, ParameterRange(1.0f, 64.0f),
                                              1, [this](int n) { setDisGrowStepsSize((juce::uint8)n, true); },
                                              [this] { return (int)disGrowStepsSize.load(); }));
}

KRExposedParameter* KRSequencer::getStereoSequencerActiveParameter()
{
    return publish(stereoSequencerActiveParameter,
                   switchRow(
                       KRParametersIDs::stereoSequencers, true, aboveHalf,
                       [this](bool on) { setStereoSequencerActive(on, true); },
                       [this] { return stereoSequencerActive.load(); }));
}

KRExposedParameter* KRSequencer::getLinkSequencersActiveParameter()
{
    return publish(linkSequencersActiveParameter, switchRow(
                                                      KRParametersIDs::linkStereoSequencers, false, aboveHalf,
                                                      [this](bool on) { setLinkSequencersActive(on, true); },
                                                      [this] { return linkSequencersActive.load(); }));
}

KRExposedParameter* KRSequencer::getLockStepsActiveParameter()
{
    return publish(lockStepsActiveParameter, switchRow(
                                                 KRParametersIDs::lockStepsActive, false, aboveHalf,
                                                 [this](bool on) { setLockStepsActive(on, true); },
                                                 [this] { return lockStepsActive.load(); }));
}

KRExposedParameter* KRSequencer::getBaypassParameter()
{
    return publish(bypassParameter, switchRow(
                                        KRParametersIDs::bypass, false, anyButZero,
                                        [this](bool on) { setBypassActive(on, true); },
                                        [this] { return bypassActive.load(); }));
}

KRExposedParameter* KRSequencer::getFilterFrequencyParameter()
{
    return publish(filterFrequencyParameter,
                   floatRow(
                       KRParametersIDs::frequencyFilter, 19981, ParameterRange(20.0f, 20001.0f), 20001.0f,
                       "HZ", [this](float hz) { setFilterFrequency(hz, true); },
                       [this] { return filterFrequency.load(); }));
}

KRExposedParameter* KRSequencer::getFilterResonanceParameter()
{
    return publish(filterResonanceParameter, floatRow(
                                                 KRParametersIDs::resonance, 140, ParameterRange(1.0f, 15.0f),
                                                 1.0f, {}, [this](float q) { setFilterResonance(q, true); },
                                                 [this] { return filterResonance.load(); }));
}

KRExposedParameter* KRSequencer::getFilterActiveParameter()
{
    return publish(filterActiveParameter, switchRow(
                                              KRParametersIDs::filterActive, false, aboveHalf,
                                              [this](bool on) { setFilterActive(on, true); },
                                              [this] { return filterActive.load(); }));
}

KRExposedParameter* KRSequencer::getFilterTypeParameter()
{
    return publish(filterTypeParameter,
                   countRow(
                       KRParametersIDs::filterType, 3, ParameterRange(0.0f, 2.0f), 0,
                       [this](int t) { setFilterType((KRFilterType)t, true); },
                       [this] { return (int)filterType.load(); }, [](int t) { return filterTypeTexts[t]; },
                       [](const juce::String& text) { return readChoice(text, filterTypeTexts); }));
}

KRExposedParameter* KRSequencer::getDensityCountParameter()
{
    // The count travels as count / 100 both ways. Taking the nearest count (not the truncated
    // one) brings every count back unchanged: 100 x 0.53 in float is just below 53. Values
    // outside 0..1 are held to it, as the count is a byte.
    const auto countFor = [](float v) { return nearest(juce::jlimit(0.0f, 1.0f, v) * 100.0f); };

    auto binding = declare(KRParametersIDs::densityCount, 101, 0.0f);
    binding.setValue = [this, countFor](float v) { setDensityCounter(countFor(v), true); };
    binding.getValue = [this] { return (float)densityCounter / 100.0f; };
    binding.valueToText = [countFor](float v, int) { return juce::String(countFor(v)) + "%"; };
    binding.textToValue = readOrKeep(
        binding.getValue,
        [](const juce::String& text)
        {
            const auto percent = readNumber(text, "%");
            return percent ? std::optional<float>((float)juce::jlimit(0, 100, nearest(*percent)) / 100.0f)
                           : std::nullopt;
        });
    return publish(densityCountParameter, binding);
}

KRExposedParameter* KRSequencer::getDensityEnabledParameter()
{
    return publish(densityEnabledParameter, switchRow(
                                                KRParametersIDs::densityEnabled, false, anyButZero,
                                                [this](bool on) { setDensityEnabled(on, true); },
                                                [this] { return densityEnabled.load(); }));
}

KRExposedParameter* KRSequencer::getFlowModeParameter()
{
    return publish(flowModeParameter,
                   switchRow(
                       KRParametersIDs::flowMode, false, anyButZero,
                       [this](bool on) { setFlowMode(on, true); }, [this] { return flowMode.load(); }));
}

KRExposedParameter* KRSequencer::getRandomTypeParameter()
{
    // Remix only at the very top: any value below 1 truncates to the random mode. Values above
    // 1 are held to it so that no mode beyond remix can be selected.
    const auto remixFor = [](float v) { return (int)juce::jlimit(0.0f, 1.0f, v) == 1; };

    return publish(randomModeParameter,
                   switchRow(
                       KRParametersIDs::globalRandom, false, remixFor,
                       [this](bool remix)
                       { setRandomMode(remix ? KRRandomMode::remix : KRRandomMode::random, true); },
                       [this] { return randomMode == KRRandomMode::remix; }));
}

//==============================================================================
const std::array<KRSequencerParameterFactory, 24> sequencerParameterTable{
    &KRSequencer::getDryWetParameter,
    &KRSequencer::getShuffleParameter,
    &KRSequencer::getSmoothParameter,
    &KRSequencer::getComplexityParameter,
    &KRSequencer::getNumOfStepsInSequencer,
    &KRSequencer::getQuantizationParameter,
    &KRSequencer::getMotionParameter,
    &KRSequencer::getInfinityStepsParameter,
    &KRSequencer::getInfinityActiveParameter,
    &KRSequencer::getDisActiveParameter,
    &KRSequencer::getGrowActiveParameter,
    &KRSequencer::getDisGrowStepsParameter,
    &KRSequencer::getStereoSequencerActiveParameter,
    &KRSequencer::getLinkSequencersActiveParameter,
    &KRSequencer::getLockStepsActiveParameter,
    &KRSequencer::getBaypassParameter,
    &KRSequencer::getFilterFrequencyParameter,
    &KRSequencer::getFilterResonanceParameter,
    &KRSequencer::getFilterActiveParameter,
    &KRSequencer::getFilterTypeParameter,
    &KRSequencer::getDensityCountParameter,
    &KRSequencer::getDensityEnabledParameter,
    &KRSequencer::getFlowModeParameter,
    &KRSequencer::getRandomTypeParameter,
};
