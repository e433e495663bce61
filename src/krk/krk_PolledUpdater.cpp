#include "krk/krk_PolledUpdater.h"

#include "krk/krk_AudioThread.h"

namespace krk
{

namespace
{
/** Up once any updater has been triggered on the audio thread since the timer's last look. */
std::atomic<bool> anyTriggeredOnAudioThread{false};
} // namespace

/** The timer that delivers what the audio thread triggered. Updaters come and go on any thread
    (an instance may be made on a host thread), so the list is guarded; the timer holds the lock
    while it delivers, and an updater that goes meanwhile on the message thread (a listener may
    delete one) only empties its place, which is tidied once no delivery is running.

    One for the process, made by the first updater and deleted by JUCE's shutdown on the message
    thread, never while its callback runs. */
class PolledUpdater::Poller : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    Poller()
    {
        lastActiveMs = juce::Time::getMillisecondCounter();
        startTimer(pollIntervalMs);
    }

    ~Poller() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    void add(PolledUpdater* updater)
    {
        const juce::ScopedLock sl(lock);
        updaters.add(updater);
    }

    void remove(PolledUpdater* updater)
    {
        const juce::ScopedLock sl(lock);
        const auto index = updaters.indexOf(updater);

        if (index < 0)
            return;

        if (deliveries > 0)
            updaters.set(index, nullptr);
        else
            updaters.remove(index);
    }

    JUCE_DECLARE_SINGLETON(Poller, false)

private:
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (AudioThread::anyBlockSinceLastAsked())
            lastActiveMs = now;

        // Acquire: the flags of the updaters triggered before it was raised are seen.
        if (anyTriggeredOnAudioThread.exchange(false, std::memory_order_acq_rel))
        {
            lastActiveMs = now;
            deliver();
        }

        const auto interval = now - lastActiveMs < (juce::uint32)restAfterMs ? pollIntervalMs : restingIntervalMs;

        if (getTimerInterval() != interval)
            startTimer(interval);
    }

    void deliver()
    {
        const juce::ScopedLock sl(lock);

        // A listener that runs a modal loop brings this back in while it delivers: by index, and
        // tidied only by the outermost delivery, the list stays walkable.
        ++deliveries;

        for (int i = 0; i < updaters.size(); ++i)
            if (auto* updater = updaters.getUnchecked(i))
                updater->handleUpdateNowIfNeeded();

        if (--deliveries == 0)
            updaters.removeAllInstancesOf(nullptr);
    }

    juce::CriticalSection lock;
    juce::Array<PolledUpdater*> updaters;
    int deliveries = 0;
    juce::uint32 lastActiveMs = 0;
};

JUCE_IMPLEMENT_SINGLETON(PolledUpdater::Poller)

//==============================================================================
PolledUpdater::PolledUpdater()
{
    Poller::getInstance()->add(this);
    registered = true;
}

PolledUpdater::~PolledUpdater()
{
    cancelUpdate();
}

void PolledUpdater::triggerUpdate() noexcept
{
    if (pending.exchange(true, std::memory_order_acq_rel))
        return;

    // Posting is what the audio thread must not do; everywhere else it brings the update sooner.
    if (AudioThread::isCurrent())
        anyTriggeredOnAudioThread.store(true, std::memory_order_release);
    else
        triggerAsyncUpdate();
}

void PolledUpdater::cancelUpdate()
{
    if (registered)
    {
        // After JUCE's shutdown there is no timer left to leave.
        if (auto* poller = Poller::getInstanceWithoutCreating())
            poller->remove(this);

        registered = false;
    }

    pending = false;
    cancelPendingUpdate();
}

void PolledUpdater::handleUpdateNowIfNeeded()
{
    if (pending.exchange(false, std::memory_order_acq_rel))
        handleUpdate();
}

void PolledUpdater::handleAsyncUpdate()
{
    handleUpdateNowIfNeeded();
}

} // namespace krk
