#pragma once

#include "krk/krk_AudioThread.h"
#include "krk/krk_PolledUpdater.h"
#include "support/KRWait.h"

#include <atomic>
#include <thread>

namespace KRAudioThreadUpdates
{
/** Waits on the message thread until every update the audio thread triggered before the call
    has been handled. Triggered there, an update only sets a flag that the poller thread looks at
    (krk::PolledUpdater), so no posted message tells when it has come. A probe triggered the same
    way shows each walk the poller posts: the second walk after the call began once the
    call had started, so it looked at every flag set before it. Returns whether both passes came
    within the cap. */
inline bool deliver()
{
    struct Probe : krk::PolledUpdater
    {
        ~Probe() override { cancelUpdate(); }
        void handleUpdate() override { ++passes; }
        std::atomic<int> passes{0};
    } probe;

    for (int pass = 1; pass <= 2; ++pass)
    {
        std::thread(
            [&probe]
            {
                krk::AudioThread::enter();
                probe.triggerUpdate();
            })
            .join();

        if (!KRWait::until([&probe, pass] { return probe.passes.load() >= pass; }))
            return false;
    }

    return true;
}
} // namespace KRAudioThreadUpdates
