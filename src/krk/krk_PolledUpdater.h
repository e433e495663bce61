#pragma once

#include <JuceHeader.h>

#include <atomic>

namespace krk
{

/** An asynchronous update, like juce::AsyncUpdater, that the audio thread may trigger.

    juce::AsyncUpdater posts a message, which takes the message queue's lock, may grow the queue
    and writes to a pipe: none of that may happen on the audio thread. Triggered there, this one
    only sets a flag, which a timer shared by every PolledUpdater of the process looks at on the
    message thread every few milliseconds. Triggered on any other thread, it also posts, so the
    update comes without the timer's delay.

    handleUpdate runs on the message thread, once for any number of triggers before it. A derived
    class calls cancelUpdate() in its destructor, as with juce::AsyncUpdater, so that no update
    reaches it half destroyed.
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

    /** How often the shared timer looks at the flags, in milliseconds. */
    static constexpr int pollIntervalMs = 5;

protected:
    virtual void handleUpdate() = 0;

private:
    class Poller;

    void handleAsyncUpdate() override;

    std::atomic<bool> pending{false};
    juce::SharedResourcePointer<Poller> poller;
    bool registered = false;

    JUCE_DECLARE_NON_COPYABLE(PolledUpdater)
};

} // namespace krk
