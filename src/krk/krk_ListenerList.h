#pragma once

#include <JuceHeader.h>

#include "krk/krk_DeferredNotifications.h"
#include "krk/krk_InlineCall.h"

#include <vector>

namespace krk
{

/** The notification list of every model object.

    Model state changes on many threads, but observers are components that may only be touched
    on the message thread. A notification raised on the message thread reaches the listeners at
    once (or, inside a DeferredNotifications scope, when the scope ends); one raised on any other
    thread is queued and delivered later on the message thread, in the order it was raised. A
    queued notification reads its owner's state when it runs.

    Listeners are called in registration order (juce::ListenerList iterates backwards, which
    would make the order of side effects depend on who registered last).

    Queueing allocates nothing once the queue has grown to the longest burst seen: the queue keeps
    its storage from one delivery to the next, and each queued notification is stored inline, so
    a notification must capture at most a few words (the owner and a value or two).
*/
template <class ListenerType>
class ListenerList : public juce::ListenerList<ListenerType>, private juce::AsyncUpdater
{
public:
    using Base = juce::ListenerList<ListenerType>;

    ListenerList()
    {
        pendingCalls.reserve(initialQueueLength);
        deliveringCalls.reserve(initialQueueLength);
    }

    ~ListenerList() override { cancelPendingUpdate(); }

    /** Registers a listener once; message thread only. */
    void add(ListenerType* listener) { Base::add(listener); }

    /** Unregisters a listener; safe during a notification; message thread only. */
    void remove(ListenerType* listener) { Base::remove(listener); }

    /** Raises one notification from any thread. */
    template <typename Callback> void call(Callback&& callback)
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm != nullptr && mm->isThisTheMessageThread())
        {
            if (DeferredNotifications::isHolding())
                DeferredNotifications::hold([this, f = std::forward<Callback>(callback)]() mutable
                                            { callNow(f); });
            else
                callNow(callback);

            return;
        }

        {
            const juce::SpinLock::ScopedLockType sl(pendingLock);
            pendingCalls.emplace_back([this, f = std::forward<Callback>(callback)]() mutable { callNow(f); });
        }
        triggerAsyncUpdate();
    }

private:
    /** Room for a queued notification: the list and what the notification captures. */
    static constexpr size_t queuedCallSize = 64;
    static constexpr size_t initialQueueLength = 16;
    using QueuedCall = InlineCall<queuedCallSize>;

    template <typename Callback> void callNow(Callback& callback)
    {
        // Visit the listeners registered when the notification starts, in order. One removed on
        // the way is skipped; one added on the way waits for the next notification.
        const auto snapshot = Base::getListeners();

        for (auto* listener : snapshot)
            if (Base::contains(listener))
                callback(*listener);
    }

    void handleAsyncUpdate() override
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
                f();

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
            f();

        deliveringCalls.clear();
    }

    std::vector<QueuedCall> pendingCalls;
    std::vector<QueuedCall> deliveringCalls;
    juce::SpinLock pendingLock;
    bool delivering = false;

    JUCE_DECLARE_NON_COPYABLE(ListenerList)
};

} // namespace krk
