#pragma once

// Helpers that the sequencer's source files share; nothing else includes this header.

#include "core/KRManager.h"
#include "core/KRProcessor.h"
#include "krk/krk_DeferredNotifications.h"

#include <random>

namespace krsequencer
{
// Setters hold their locks only while they change the shared data: what they notify and push
// waits, on the message thread, until the locks are released (off it, it is queued anyway).
using Deferred = krk::DeferredNotifications;

/** The timing model's setters take the processor's callback lock, which the audio thread holds
    for a whole block while it may take the sequencer's mutex. Setters that reach the timing model
    therefore take the callback lock before the mutex, never after it. */
inline const juce::CriticalSection& callbackLockOf(const KRManager& manager)
{
    static const juce::CriticalSection noProcessor;
    return manager.processor != nullptr ? manager.processor->getCallbackLock() : noProcessor;
}

/** A short-lived engine for one shuffle, seeded from the instance's own generator so that no
    generator is shared between instances running on different threads. */
inline std::minstd_rand makeShuffleEngine(juce::Random& random)
{
    const auto seed = static_cast<juce::uint32>(random.nextInt()) % 2147483647u;
    return std::minstd_rand(seed == 0 ? 1u : seed);
}
} // namespace krsequencer
