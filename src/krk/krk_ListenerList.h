#pragma once

#include <JuceHeader.h>

#include <functional>
#include <vector>

namespace krk
{

/** The notification list of every model object.

    Model state changes on many threads, but observers are components that may only be touched
    on the message thread. A notification raised on the message thread reaches the listeners at
    once; one raised on any other thread is queued and delivered later on the message thread, in
    the order it was raised. A queued notification reads its owner's state when it runs.

    Listeners are called in registration order (juce::ListenerList iterates backwards, which
    would make the order of side effects depend on who registered last).
*/
template <class ListenerType>
class ListenerList : public juce::ListenerList<ListenerType>, private juce::AsyncUpdater
{
public:
    using Base = juce::ListenerList<ListenerType>;

    ListenerList() = default;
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
        std::vector<std::function<void()>> batch;
        {
            const juce::SpinLock::ScopedLockType sl(pendingLock);
            batch.swap(pendingCalls);
        }

        for (auto& f : batch)
            f();
    }

    std::vector<std::function<void()>> pendingCalls;
    juce::SpinLock pendingLock;

    JUCE_DECLARE_NON_COPYABLE(ListenerList)
};

} // namespace krk
