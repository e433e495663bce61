#include "engine/KRSequencer.h"

#include "engine/KRSequencerInternal.h"

#include <algorithm>
#include <numeric>
#include <random>

using namespace krsequencer;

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

void KRSequencer::endMomentaryRemix()
{
    instantHeld = false;
    momentarySaved = false;

    for (auto& order : savedMuteOrder)
        order.clear();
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
