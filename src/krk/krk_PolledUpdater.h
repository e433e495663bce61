#pragma once

#include <JuceHeader.h>

#include <atomic>

namespace krk
{

/** An asynchronous update, like juce::AsyncUpdater, that the audio thread may trigger.

    juce::AsyncUpdater posts a message, which takes the message queue's lock, may grow the queue
    and writes to a pipe: none of that may happen on the audio thread. Triggered there, this one
    only sets two flags (its own and one for the whole process). A poller shared by every
    PolledUpdater of the process looks at the process's flag from a thread of its own and, only
    when it is up, posts once for the message thread to run the updates. Triggered on any other
    thread, an update also posts, so it comes without the poller's delay.

    Nothing wakes the message thread while nothing waits. The poller looks every pollIntervalMs
    (5 ms) while audio blocks run (each block tells it, through AudioThread::enter()) and for
    restAfterMs after the last one; otherwise it rests, looking every restingIntervalMs (100 ms).
    So while audio runs an update triggered on the audio thread comes within a few milliseconds;
    the first one after audio has stopped for a while can take up to restingIntervalMs (plus the
    poller's own lateness on a busy machine), after which the pace is fast again.

    handleUpdate runs on the message thread, once for any number of triggers before it. A derived
    class calls cancelUpdate() in its destructor, as with juce::AsyncUpdater, so that no update
    reaches it half destroyed. The poller lives until JUCE shuts down and deletes it on the
    message thread: updaters come and go on any thread (an instance may be made on a host thread),
    and none of them takes the poller with it, so no delivery outlives it.
*/
class PolledUpdater : private juce::AsyncUpdater
{
public:
    PolledUpdater();
    ~PolledUpdater() override;

    /** Asks for handleUpdate on the message thread. Never allocates or waits on the audio thread.
        [any thread] */
    void triggerUpdate() noexcept;

    /** Asks for handleUpdate at the poller's next look, without posting, whatever the thread: for
        an update that only has to come round again a little later (the poller's pace). Never
        allocates or waits. [any thread] */
    void triggerUpdateAtPollersPace() noexcept;

    /** Drops a triggered update that has not run yet, and stops further ones. [message thread] */
    void cancelUpdate();

    /** Runs a triggered update now, if one is waiting. [message thread] */
    void handleUpdateNowIfNeeded();

    /** How often the shared poller looks at the flags while audio runs, in milliseconds. */
    static constexpr int pollIntervalMs = 5;

    /** How long after the last audio block the poller keeps that pace. */
    static constexpr int restAfterMs = 500;

    /** How often it looks otherwise. */
    static constexpr int restingIntervalMs = 100;

protected:
    virtual void handleUpdate() = 0;

private:
    class Poller;

    void handleAsyncUpdate() override;

    std::atomic<bool> pending{false};
    bool registered = false;

    JUCE_DECLARE_NON_COPYABLE(PolledUpdater)
};

} // namespace krk
