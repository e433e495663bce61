#pragma once

#include "krk/krk_AudioThread.h"
#include "krk/krk_PolledUpdater.h"
#include "support/KRWait.h"

#include <atomic>
#include <memory>
#include <thread>

/** Delivering, in a test on the message thread, what waits for the message thread.

    A test that proves something does NOT reach a listener needs to know that everything that
    could have reached it has been delivered; a fixed run of the message loop does not tell, since
    a loaded machine may deliver nothing in it. */
namespace KRDelivery
{
/** Runs the message loop until everything that waited for the message thread when called has
    been delivered: the messages posted so far (the queue is first in, first out, so a message
    posted now comes after them), and the updates flagged on an audio thread (the shared poller
    looks at its updaters in the order they were made, in one pass, so one made now comes last).
    What those deliveries raise in turn may still be waiting. Returns false only when the message
    loop did not get there within KRWait's cap. [message thread] */
inline bool everythingWaiting()
{
    struct LastUpdater : krk::PolledUpdater
    {
        ~LastUpdater() override { cancelUpdate(); }
        void handleUpdate() override { ran = true; }
        bool ran = false;
    };

    LastUpdater polled;

    // Flagged as the audio thread flags an update: nothing is posted, only the poller finds it.
    std::thread audio(
        [&polled]
        {
            krk::AudioThread::enter();
            polled.triggerUpdate();
        });
    audio.join();

    auto posted = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([posted] { *posted = true; });

    return KRWait::until([&] { return posted->load() && polled.ran; });
}
} // namespace KRDelivery
