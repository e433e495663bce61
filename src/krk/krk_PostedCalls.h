#pragma once

#include <JuceHeader.h>

#include "krk/krk_AudioThread.h"
#include "krk/krk_PolledUpdater.h"

#include <functional>
#include <vector>

namespace krk
{

/** Work handed to the message thread from any thread, which goes with its owner.

    juce::MessageManager::callAsync with a weak reference is not enough for an object that may go
    on another thread than the message thread: the message thread may find the reference still
    set and run on while the object is being destroyed. Posted here, the calls run on the message
    thread in the order posted, as the update of a PolledUpdater: the owner calls
    cancel() first thing in its destructor, which drops what still waits and waits for a call
    under way on another thread. A call that deletes the owner ends the delivery there.

    Posting allocates: never on the audio thread. [any thread but the audio thread]
*/
class PostedCalls : private PolledUpdater
{
public:
    PostedCalls() = default;
    ~PostedCalls() override { cancel(); }

    /** Runs f on the message thread later, unless cancelled first. */
    void post(std::function<void()> f)
    {
        jassert(!AudioThread::isCurrent());
        {
            const juce::ScopedLock sl(lock);
            calls.push_back(std::move(f));
        }
        triggerUpdate();
    }

    /** Drops what waits, waits for a call under way on another thread, and runs nothing more.
        [any thread] */
    void cancel()
    {
        cancelUpdate();

        std::vector<std::function<void()>> dropped;
        const juce::ScopedLock sl(lock);
        dropped.swap(calls);
    }

private:
    void handleUpdate() override
    {
        const auto delivery = presence();
        std::vector<std::function<void()>> batch;
        {
            const juce::ScopedLock sl(lock);
            batch.swap(calls);
        }

        for (auto& f : batch)
        {
            f();

            if (!delivery.stillThere())
                return;
        }
    }

    juce::CriticalSection lock;
    std::vector<std::function<void()>> calls;

    JUCE_DECLARE_NON_COPYABLE(PostedCalls)
};

} // namespace krk
