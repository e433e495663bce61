#pragma once

#include <JuceHeader.h>

#include "krk/krk_AudioThread.h"
#include "krk/krk_CallRing.h"
#include "krk/krk_DeferredNotifications.h"
#include "krk/krk_InlineCall.h"
#include "krk/krk_PlainCall.h"
#include "krk/krk_PolledUpdater.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <vector>

namespace krk
{

/** The notification list of every model object.

    Model state changes on many threads, but observers are components that may only be touched
    on the message thread. A notification raised on the message thread reaches the listeners at
    once (or, inside a DeferredNotifications scope, when the scope ends); one raised on any other
    thread is queued and delivered later on the message thread. A queued notification reads its
    owner's state when it runs.

    Listeners are called in registration order (juce::ListenerList iterates backwards, which
    would make the order of side effects depend on who registered last).

    The audio thread takes no lock here, allocates nothing, posts nothing and never asks JUCE
    which thread it is on. Its notifications go into a fixed ring (CallRing) that it fills without
    ever waiting for the message thread, which empties it when the shared poller (PolledUpdater)
    next finds something waiting. A notification raised there must be a small, trivially copyable
    callable (a lambda that captures its owner and a number or two); any other is a mistake,
    asserted, and is queued the other threads' way only if that queue is free at once. The ring
    has room for 1,024 notifications. While the message thread keeps up, every one is delivered,
    in the order raised. Once half of the ring waits, a notification identical to one still
    waiting (raised at the same place with the same captured values) is dropped: the waiting one,
    which reads the state when it runs, tells the same (see CallRing). So a notification raised on
    the audio thread tells what changed (its owner, a step, an output) and reads the new state
    when it runs; one that carried the state itself (a switch's new value) could end on an older
    value. Only more than 512 different notifications waiting can fill the ring: what then finds
    no room is dropped and counted (getNumDropped()). The ring has one writer at a time: a second
    thread that plays audio and finds it being written goes the other threads' way if that queue
    is free at once, and otherwise drops and counts too.

    Other threads (host threads, the pool's workers) queue under a lock, which they may wait for,
    and post, for a prompt delivery. That queue has room for 128 notifications from the start and
    keeps its storage from one delivery to the next. Full, it takes a notification identical to one
    still waiting (raised at the same place with the same captured values) in the waiting one's
    stead: the waiting one is dropped and the new one goes to the end. Only a queue full of
    different notifications grows, and it grows outside the lock. Each source's notifications
    arrive in the order they were raised: the ring's first, then the other queue's.

    Notifications that capture a floating-point value, or values with padding between them, or an
    object, are never recognised as repeats.

    The list may go on any thread. Going, it drops what still waits and waits for a delivery under
    way on the message thread (PolledUpdater::cancelUpdate), so nothing is delivered from it once
    it has gone. A listener may delete the list's owner during a delivery: the delivery then ends
    after that listener, touching nothing more of the list.
*/
template <class ListenerType>
class ListenerList : public juce::ListenerList<ListenerType>, private PolledUpdater
{
public:
    using Base = juce::ListenerList<ListenerType>;

    ListenerList() : ring(ringLength)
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
        if (AudioThread::isCurrent())
        {
            callFromAudioThread(callback);
            return;
        }

        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            if (DeferredNotifications::isHolding())
                DeferredNotifications::hold([this, f = std::forward<Callback>(callback)]() mutable
                                            { callNow(f); });
            else
                callNow(callback);

            return;
        }

        queueFromOtherThread(QueuedCall(std::forward<Callback>(callback)));
    }

    /** How many notifications raised on the audio thread found no room and were dropped. */
    int getNumDropped() const noexcept { return dropped.load(std::memory_order_relaxed); }

private:
    /** Room for a notification: what it captures. */
    static constexpr size_t callSize = 32;
    static constexpr size_t initialQueueLength = 128;
    static constexpr std::uint32_t ringLength = 1024;
    using QueuedCall = InlineCall<callSize, ListenerType&>;
    using RingCall = PlainCall<callSize, ListenerType&>;

    template <typename Callback> void callFromAudioThread(const Callback& callback) noexcept
    {
        if constexpr (RingCall::template canHold<Callback>)
        {
            switch (ring.push(RingCall(callback)))
            {
                case CallRing<RingCall>::Pushed::added:
                case CallRing<RingCall>::Pushed::merged:
                    triggerUpdate();
                    return;

                case CallRing<RingCall>::Pushed::full:
                    countDrop();
                    return;

                case CallRing<RingCall>::Pushed::busy: // another thread that plays audio is pushing
                    break;
            }
        }
        else
        {
            jassertfalse; // the audio thread raises only small, trivially copyable notifications
        }

        // The other threads' queue, if nobody holds it now; never waited for.
        QueuedCall queued(callback);
        auto isQueued = false;

        if (pendingLock.tryEnter())
        {
            isQueued = tryEnqueue(queued);
            pendingLock.exit();
        }

        if (isQueued)
            triggerUpdate();
        else
            countDrop();
    }

    void countDrop() noexcept
    {
        dropped.fetch_add(1, std::memory_order_relaxed);
        jassertfalse; // the message thread has not delivered for very long, or an owner raises too much
    }

    /** Queues a notification raised on a thread other than the audio and the message thread: it
        may wait for the lock, and grows the queue, outside the lock, if nothing waiting repeats. */
    void queueFromOtherThread(QueuedCall&& queued)
    {
        std::vector<QueuedCall> larger;

        for (;;)
        {
            size_t wanted = 0;
            {
                const juce::ScopedLock sl(pendingLock);

                if (larger.capacity() > pendingCalls.capacity())
                {
                    std::move(pendingCalls.begin(), pendingCalls.end(), std::back_inserter(larger));
                    pendingCalls.swap(larger);
                    larger.clear();
                }

                if (tryEnqueue(queued))
                    break;

                wanted = pendingCalls.capacity() * 2;
            }

            // The old storage, if any, goes here, outside the lock, and so does the new one come.
            larger = std::vector<QueuedCall>();
            larger.reserve(wanted);
        }

        triggerUpdate();
    }

    /** Appends a notification; with the storage full, it first drops the waiting repeats and
        takes a repeat of a waiting notification in that one's place. False, leaving `queued`
        as it was, when the storage is full of different notifications. Called with pendingLock
        held; allocates nothing. */
    bool tryEnqueue(QueuedCall& queued)
    {
        if (pendingCalls.size() == pendingCalls.capacity())
        {
            // A run of the same notification (an undo restores 128 steps one by one) ends here.
            if (!pendingCalls.empty() && pendingCalls.back().isSameCallAs(queued))
                return true;

            dropWaitingRepeats();

            const auto same = std::find_if(pendingCalls.begin(), pendingCalls.end(),
                                           [&queued](const QueuedCall& c) { return c.isSameCallAs(queued); });

            if (same != pendingCalls.end())
            {
                std::rotate(same, same + 1, pendingCalls.end());
                return true;
            }

            if (pendingCalls.size() == pendingCalls.capacity())
                return false;
        }

        pendingCalls.push_back(std::move(queued));
        return true;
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

    /** Calls the listeners registered when the notification starts, in order. One removed on the
        way is skipped; one added on the way waits for the next notification. In a delivery, false
        once a listener has deleted the list (its owner went): then nothing more of it is touched. */
    template <typename Callback> bool callNow(Callback& callback, const Presence* delivery = nullptr)
    {
        const auto snapshot = Base::getListeners();

        for (auto* listener : snapshot)
        {
            if (Base::contains(listener))
            {
                callback(*listener);

                if (delivery != nullptr && !delivery->stillThere())
                    return false;
            }
        }

        return true;
    }

    void handleUpdate() override
    {
        const auto delivery = presence();

        // What waited when the delivery began: the audio thread may go on adding while it runs,
        // and what it adds now comes with the next look. Each call is copied out of the ring
        // before it runs, so a listener that runs a modal loop, which brings the next delivery
        // in, leaves the ring in order.
        RingCall fromAudio;

        for (auto waiting = ring.getNumWaiting(); waiting > 0 && ring.pop(fromAudio); --waiting)
            if (!callNow(fromAudio, &delivery))
                return;

        deliverQueued(delivery);
    }

    void deliverQueued(const Presence& delivery)
    {
        // A listener that runs a modal loop can bring the next delivery in while this one is
        // still running: that one works on a vector of its own, made outside the lock.
        if (delivering)
        {
            std::vector<QueuedCall> batch;
            batch.reserve(initialQueueLength);
            {
                const juce::ScopedLock sl(pendingLock);
                batch.swap(pendingCalls);
            }

            for (auto& f : batch)
                if (!callNow(f, &delivery))
                    return;

            return;
        }

        // The two vectors trade places, so the queue the other threads fill next keeps the
        // storage of the one delivered last time.
        {
            const juce::ScopedLock sl(pendingLock);
            pendingCalls.swap(deliveringCalls);
        }

        // Each call is moved out before it runs: a listener that deletes the list takes the
        // vector with it.
        delivering = true;

        for (size_t i = 0; i < deliveringCalls.size(); ++i)
        {
            auto f = std::move(deliveringCalls[i]);

            if (!callNow(f, &delivery))
                return;
        }

        delivering = false;
        deliveringCalls.clear();
    }

    CallRing<RingCall> ring;
    std::vector<QueuedCall> pendingCalls;
    std::vector<QueuedCall> deliveringCalls;
    juce::CriticalSection pendingLock;
    bool delivering = false;
    std::atomic<int> dropped{0};

    JUCE_DECLARE_NON_COPYABLE(ListenerList)
};

} // namespace krk
