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

/** Whether a step length is a triplet one (the even lengths from 1/2 triplet to 1/32 triplet). */
inline bool isTripletLength(KRNoteLength length)
{
    const auto q = static_cast<int>(length);
    return q >= 2 && q <= 10 && q % 2 == 0;
}

/** A short-lived engine for one shuffle, seeded from the instance's own generator so that no
    generator is shared between instances running on different threads. */
inline std::minstd_rand makeShuffleEngine(juce::Random& random)
{
    const auto seed = static_cast<juce::uint32>(random.nextInt()) % 2147483647u;
    return std::minstd_rand(seed == 0 ? 1u : seed);
}
} // namespace krsequencer
