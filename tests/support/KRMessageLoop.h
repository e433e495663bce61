#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own step of the message loop (declared by JUCE where it needs it, not in a header):
// handles what waits on the message thread's queue and connections, or tells there is nothing.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace KRMessageLoop
{
/** Handles on the message thread whatever is waiting there, and what that posts in turn, until
    nothing more waits: posted messages, timers that have fallen due, events that have reached the
    display connection. What is still to come (a timer not yet due, a reply still on its way) is
    not waited for: a test that expects it waits for what it does (KRWait::until).

    Returns whether the loop fell idle within the cap; something posting without end keeps it
    busy, and the cap then ends the wait. */
inline bool runUntilIdle(int capMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)capMs;

    while (juce::dispatchNextMessageOnSystemQueue(true))
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

    return true;
}
} // namespace KRMessageLoop
