#pragma once

#include <JuceHeader.h>

#include <chrono>
#include <functional>
#include <thread>

/** Waiting in tests for what a timer, another thread or a posted message delivers.

    A test waits for the condition it expects, with a cap generous enough for a machine under
    full load; it never counts on something happening within a fixed time. */
namespace KRWait
{
/** How long a test waits at most for something that should happen: long enough for a machine
    whose every core is busy, short enough that a real failure still ends the test. */
inline constexpr int defaultCapMs = 20000;

/** Runs the message loop (when called on the message thread) or sleeps briefly (elsewhere)
    until the condition holds or the cap has passed; returns whether it holds. */
inline bool until(const std::function<bool()>& condition, int capMs = defaultCapMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)capMs;

    for (;;)
    {
        if (condition())
            return true;

        if (juce::Time::getMillisecondCounter() >= end)
            return condition();

        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        if (mm != nullptr && mm->isThisTheMessageThread())
            mm->runDispatchLoopUntil(2);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

/** Runs the message loop for a fixed time. Only for a test proving that something does NOT
    happen: no condition can end that wait, so the window is what the test claims to cover. */
inline void quietFor(int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(ms);
}
} // namespace KRWait
