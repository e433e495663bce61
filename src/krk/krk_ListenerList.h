#pragma once

#include <JuceHeader.h>

#include "krk/krk_AudioThread.h"
#include "krk/krk_DeferredNotifications.h"
#include "krk/krk_InlineCall.h"
#include "krk/krk_PolledUpdater.h"

#include <algorithm>
#include <vector>

namespace krk
{

/** The notification list of every model object.

    Model state changes on many threads, but observers are components that may only be touched
    on the message thread. A notification raised on the message thread reaches the listeners at
    once (or, inside a DeferredNotifications scope, when the scope ends); one raised on any other
    thread is queued and delivered later on the message thread, in the order it was raised. A
    queued notification reads its owner's state when it runs. The audio thread neither asks JUCE
    which thread it is on nor posts to the message queue: its notifications wait for the message
    thread's next look at the queue (PolledUpdater).

    Listeners are called in registration order (juce::ListenerList iterates backwards, which
    would make the order of side effects depend on who registered last).

    Queueing allocates nothing while the queue fits its storage: it has room for 128
    notifications from the start, keeps its storage from one delivery to the next, and stores each
    notification inline, so a notification must capture at most a few words (the owner and a value
    or two). While the message thread keeps up, every notification is delivered. A full queue
    means it has fallen behind (or stopped delivering for a while): then a notification identical
    to one still waiting (raised at the same place with the same captured values) replaces it,
    and the waiting one moves to the end, where the new one would have gone. Since a queued
    notification reads its owner's state when it runs, delivering it once then tells the
    listeners all they need. No owner raises notifications from as many places as the queue has
    room for, so the queue never grows on the audio thread. Notifications that capture a
    floating-point value or an object are never recognised as repeats: the audio thread must not
    raise those.
*/
template <class ListenerType>
class ListenerList : public juce::ListenerList<ListenerType>, private PolledUpdater
{
public:
    using Base = juce::ListenerList<ListenerType>;

    ListenerList()
    {
        pendingCalls.reserve(initialQueueLength);
        deliveringCalls.reserve(initialQueueLength);
    }

    ~ListenerList() override { cancelUpdate(); }

    /** Registers a listener once; message thread only. */
    void add(ListenerType* listener) { Base::add(listener); }

    /** Unregisters a listener; safe during a notification; message thread only. */
    void remove(ListenerType* listener) { Base::remove(listener); }

    /** Raises one notification from any thread. */
    template <typename Callback> void call(Callback&& callback)
    {
        if (isMessageThread())
        {
            if (DeferredNotifications::isHolding())
                DeferredNotifications::hold([this, f = std::forward<Callback>(callback)]() mutable
                                            { callNow(f); });
            else
                callNow(callback);

            return;
        }

        QueuedCall queued(std::forward<Callback>(callback));
        {
            const juce::SpinLock::ScopedLockType sl(pendingLock);
            enqueue(std::move(queued));
        }
        triggerUpdate();
    }

private:
    /** Room for a queued notification: what it captures. */
    static constexpr size_t queuedCallSize = 32;
    static constexpr size_t initialQueueLength = 128;
    using QueuedCall = InlineCall<queuedCallSize, ListenerType&>;

    /** Appends a notification; with the storage full, it first drops the waiting repeats and
        takes a repeat of a waiting notification in that one's place. Called with pendingLock
        held. */
    void enqueue(QueuedCall&& queued)
    {
        if (pendingCalls.size() == pendingCalls.capacity())
        {
            // A run of the same notification (an undo restores 128 steps one by one) ends here.
            if (!pendingCalls.empty() && pendingCalls.back().isSameCallAs(queued))
                return;

            dropWaitingRepeats();

            const auto same = std::find_if(pendingCalls.begin(), pendingCalls.end(),
                                           [&queued](const QueuedCall& c) { return c.isSameCallAs(queued); });

            if (same != pendingCalls.end())
            {
                std::rotate(same, same + 1, pendingCalls.end());
                return;
            }
        }

        pendingCalls.push_back(std::move(queued));
    }

    /** Keeps only the last of identical waiting notifications, the rest in their order. */
    void dropWaitingRepeats()
    {
        // From the newest back: each stays unless one raised later, kept already, is the same.
        // The kept ones gather at the end, so each is compared with the few different ones only.
        const auto end = pendingCalls.end();
        auto kept = end;

        for (auto i = end; i != pendingCalls.begin();)
        {
            --i;

            if (std::any_of(kept, end, [i](const QueuedCall& c) { return c.isSameCallAs(*i); }))
                continue;

            if (--kept != i)
                *kept = std::move(*i);
        }

        pendingCalls.erase(pendingCalls.begin(), kept);
    }

    template <typename Callback> void callNow(Callback& callback)
    {
        // Visit the listeners registered when the notification starts, in order. One removed on
        // the way is skipped; one added on the way waits for the next notification.
        const auto snapshot = Base::getListeners();

        for (auto* listener : snapshot)
            if (Base::contains(listener))
                callback(*listener);
    }

    void handleUpdate() override
    {
        // A listener that runs a modal loop can bring the next delivery in while this one is
        // still running: that one works on a vector of its own.
        if (delivering)
        {
            std::vector<QueuedCall> batch;
            {
                const juce::SpinLock::ScopedLockType sl(pendingLock);
                batch.swap(pendingCalls);
                pendingCalls.reserve(initialQueueLength);
            }

            for (auto& f : batch)
                callNow(f);

            return;
        }

        // The two vectors trade places, so the queue the other threads fill next keeps the
        // storage of the one delivered last time.
        {
            const juce::SpinLock::ScopedLockType sl(pendingLock);
            pendingCalls.swap(deliveringCalls);
        }

        const juce::ScopedValueSetter<bool> inDelivery(delivering, true);

        for (auto& f : deliveringCalls)
            callNow(f);

        deliveringCalls.clear();
    }

    std::vector<QueuedCall> pendingCalls;
    std::vector<QueuedCall> deliveringCalls;
    juce::SpinLock pendingLock;
    bool delivering = false;

    JUCE_DECLARE_NON_COPYABLE(ListenerList)
};

} // namespace krk
