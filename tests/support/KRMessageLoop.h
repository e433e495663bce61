#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace juce
{
// JUCE's own step of the message loop (declared by JUCE where it needs it, not in a header):
// handles what waits on the message thread's queue and connections, or tells there is nothing.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace KRMessageLoop
{
/** Handles on the message thread what has been posted so far and what that posts in turn, until
    nothing more waits or a few rounds have passed: posted messages, events that have reached the
    display connection, timers that have fallen due meanwhile. What is still to come (a timer not
    yet due, a reply still on its way) is not waited for: a test that expects it waits for what it
    does (KRWait::until).

    Each round posts a marker and handles messages until the marker's turn has come, so that
    everything posted before it has been handled, however slowly the machine runs. A timer that
    runs all the time (the polled updaters' one, a grid's playhead) falls due again during a round
    on a loaded machine, which is why the rounds end by number and not only when nothing waits.

    Returns false when a round did not come to its marker within the cap. */
inline bool runUntilIdle(int capMs = 20000)
{
    constexpr int rounds = 4;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)capMs;

    for (int round = 0; round < rounds; ++round)
    {
        auto reached = std::make_shared<std::atomic<bool>>(false);
        juce::MessageManager::callAsync([reached] { *reached = true; });

        while (!*reached)
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return false;

            if (!juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
        }

        if (!juce::dispatchNextMessageOnSystemQueue(true))
            return true;
    }

    return true;
}
} // namespace KRMessageLoop
