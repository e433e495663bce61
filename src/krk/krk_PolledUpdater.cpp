#include "krk/krk_PolledUpdater.h"

#include "krk/krk_AudioThread.h"

namespace krk
{

namespace
{
/** Up once any updater has been triggered on the audio thread since the poller's last look. */
std::atomic<bool> anyTriggeredOnAudioThread{false};

/** Up once any updater has asked to come round again at the poller's pace; unlike the audio
    thread's triggers it does not keep the poller at its fast pace. */
std::atomic<bool> anyTriggeredAtPace{false};
} // namespace

/** What delivers the updates the audio thread triggered. A thread of its own looks at the
    process's flag, every pollIntervalMs while audio blocks run and restingIntervalMs otherwise;
    only when the flag is up does it post, once, for the message thread to walk the updaters. So
    nothing wakes the message thread while nothing waits, and the look itself is two atomic
    exchanges.

    Updaters come and go on any thread (an instance may be made on a host thread), so the list is
    guarded; the walk holds the lock while it delivers, and an updater that goes meanwhile on the
    message thread (a listener may delete one) only empties its place, which is tidied once no
    walk is running.

    One for the process, made by the first updater and deleted by JUCE's shutdown on the message
    thread, so never under its own walk. */
class PolledUpdater::Poller : private juce::Thread, private juce::AsyncUpdater, private juce::DeletedAtShutdown
{
public:
    Poller() : juce::Thread("Ostinel poller") { startThread(); }

    ~Poller() override
    {
        stopThread(4000);
        cancelPendingUpdate();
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
    void run() override
    {
        auto lastActiveMs = juce::Time::getMillisecondCounter();

        while (!threadShouldExit())
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (AudioThread::anyBlockSinceLastAsked())
                lastActiveMs = now;

            // Acquire: the flags of the updaters triggered before it was raised are seen, and the
            // post hands that on to the message thread.
            const auto fromAudio = anyTriggeredOnAudioThread.exchange(false, std::memory_order_acq_rel);
            const auto atPace = anyTriggeredAtPace.exchange(false, std::memory_order_acq_rel);

            if (fromAudio)
                lastActiveMs = now;

            if (fromAudio || atPace)
                triggerAsyncUpdate();

            wait(now - lastActiveMs < (juce::uint32)restAfterMs ? pollIntervalMs : restingIntervalMs);
        }
    }

    void handleAsyncUpdate() override
    {
        const juce::ScopedLock sl(lock);

        // A listener that runs a modal loop brings this back in while it delivers: by index, and
        // tidied only by the outermost walk, the list stays walkable.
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

void PolledUpdater::triggerUpdateAtPollersPace() noexcept
{
    if (!pending.exchange(true, std::memory_order_acq_rel))
        anyTriggeredAtPace.store(true, std::memory_order_release);
}

void PolledUpdater::cancelUpdate()
{
    if (registered)
    {
        // After JUCE's shutdown there is no poller left to leave.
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
