#pragma once

#include <JuceHeader.h>

#include <atomic>

namespace krk
{

/** An asynchronous update, like juce::AsyncUpdater, that the audio thread may trigger.

    juce::AsyncUpdater posts a message, which takes the message queue's lock, may grow the queue
    and writes to a pipe: none of that may happen on the audio thread. Triggered there, this one
    only sets two flags (its own and one for the whole process), which a timer shared by every
    PolledUpdater of the process looks at on the message thread. Triggered on any other thread,
    it also posts, so the update comes without the timer's delay.

    The timer costs next to nothing while nothing waits: a look that finds the process's flag down
    visits no updater. It looks every pollIntervalMs (5 ms) while audio blocks run (each block
    tells it, through AudioThread::enter()) and for restAfterMs after the last one; otherwise it
    rests, looking every restingIntervalMs (100 ms). So while audio runs an update triggered on
    the audio thread comes within a few milliseconds; the first one after audio has stopped for a
    while can take up to restingIntervalMs (plus the timer's own lateness), after which the pace
    is fast again.

    handleUpdate runs on the message thread, once for any number of triggers before it. A derived
    class calls cancelUpdate() in its destructor, as with juce::AsyncUpdater, so that no update
    reaches it half destroyed. The shared timer lives until JUCE shuts down and deletes it on the
    message thread: updaters come and go on any thread (an instance may be made on a host thread),
    and none of them takes the timer with it, so no callback outlives it.
*/
class PolledUpdater : private juce::AsyncUpdater
{
public:
    PolledUpdater();
    ~PolledUpdater() override;

    /** Asks for handleUpdate on the message thread. Never allocates or waits on the audio thread.
        [any thread] */
    void triggerUpdate() noexcept;

    /** Drops a triggered update that has not run yet, and stops further ones. [message thread] */
    void cancelUpdate();

    /** Runs a triggered update now, if one is waiting. [message thread] */
    void handleUpdateNowIfNeeded();

    /** How often the shared timer looks at the flags while audio runs, in milliseconds. */
    static constexpr int pollIntervalMs = 5;

    /** How long after the last audio block the timer keeps that pace. */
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
