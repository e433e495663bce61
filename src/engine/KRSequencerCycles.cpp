#include "engine/KRSequencer.h"

#include "engine/KRSequencerInternal.h"

#include <algorithm>
#include <numeric>
#include <random>

using namespace krsequencer;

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
            pushOtherRunOffToHost(growActiveParameter);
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

        // Only one run at a time; as above, the host is always told.
        if (disintegrationActive)
        {
            disintegrationActive = false;
            listeners.call([this](Listener& l) { l.disintegrationActiveChanged(disintegrationActive); });
            pushOtherRunOffToHost(disintegrationActiveParameter);
        }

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

void KRSequencer::growAction()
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
