#include "krk/krk_PolledUpdater.h"

#include "krk/krk_AudioThread.h"

#include <condition_variable>
#include <mutex>

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <semaphore.h>
#elif JUCE_MAC || JUCE_IOS
#include <dispatch/dispatch.h>
#endif

namespace krk
{

namespace
{
/** What the poller sleeps on and the audio thread wakes it with: a counting semaphore.

    Posting it is wait-free for the poster, which is what lets the audio thread wake a sleeping
    thread at all: sem_post (glibc) adds one to the count with an atomic instruction and, only
    when a thread waits, makes one futex wake system call. It takes no lock another thread could
    hold (the kernel's hash-bucket lock around the wake is held for a few instructions and never
    across a sleep), allocates nothing, posts no message, never blocks and writes to no file. A
    real-time poster is not preempted by the thread it wakes, which runs at normal priority. The
    audio thread posts only when the poller sleeps, so once per rest, not once per block. */
class WakeSignal
{
public:
#if JUCE_LINUX || JUCE_BSD
    WakeSignal() noexcept
    {
        sem_init(&semaphore, 0, 0);
    }
    void post() noexcept
    {
        sem_post(&semaphore);
    }
    void wait() noexcept
    {
        while (sem_wait(&semaphore) != 0 && errno == EINTR)
        {
        }
    }

private:
    sem_t semaphore;
#elif JUCE_MAC || JUCE_IOS
    WakeSignal() noexcept : semaphore(dispatch_semaphore_create(0)) {}
    void post() noexcept
    {
        dispatch_semaphore_signal(semaphore);
    }
    void wait() noexcept
    {
        dispatch_semaphore_wait(semaphore, DISPATCH_TIME_FOREVER);
    }

private:
    dispatch_semaphore_t semaphore;
#elif JUCE_WINDOWS
    WakeSignal() noexcept : semaphore(CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr)) {}
    void post() noexcept
    {
        ReleaseSemaphore(semaphore, 1, nullptr);
    }
    void wait() noexcept
    {
        WaitForSingleObject(semaphore, INFINITE);
    }

private:
    HANDLE semaphore;
#endif
};

// These live for the whole process (never destroyed): the audio thread may touch them
// without asking whether the poller exists yet.

/** Up once any updater has been triggered on the audio thread since the poller's last look. */
std::atomic<bool> anyTriggeredOnAudioThread{false};

/** Up once any updater has asked to come round again at the poller's pace. */
std::atomic<bool> anyTriggeredAtPace{false};

/** Up while the poller sleeps, or is about to, until a trigger takes it down to wake it. */
std::atomic<bool> pollerSleeps{false};

WakeSignal& pollerWake()
{
    static auto& signal = *new WakeSignal();
    return signal;
}

// Made while the library loads, so that the audio thread never makes it.
[[maybe_unused]] const auto& pollerWakeMadeEarly = pollerWake();

/** Flags an update for the poller and wakes it if it sleeps. Wait-free: two atomic exchanges and,
    once per rest, a semaphore post. Sequentially consistent with the poller's side: either the
    poller sees the flag before it sleeps, or this sees that it sleeps. [any thread] */
void flagForPoller(std::atomic<bool>& flag = anyTriggeredOnAudioThread) noexcept
{
    // Up already: the poller has not looked since, and it looks before it sleeps.
    if (flag.exchange(true))
        return;

    if (pollerSleeps.exchange(false))
        pollerWake().post();
}
} // namespace

//==============================================================================
/** What the message thread reaches an updater through. It outlives the updater for as long as a
    posted message, a walk, a delivery or a call out still holds it: cancelling only empties it.
    Being the updater's own posted message too, it is posted again and again without allocating,
    as juce::AsyncUpdater's is.

    Only the message thread delivers. Each thread keeps its deliveries under way in a chain,
    innermost first: a delivery may run inside another one's call out (a host that answers one
    instance's push by calling another instance, or the same one again). A call out counts
    against the deliveries in the chain whose links have the same owner as the link it is made
    through, and only those (see PolledUpdater::callOut). The state lock guards the count of the
    link's deliveries under way that are not calling out, which is what a cancel waits for, and
    is held around nothing but that count and the look at whether the link is cancelled: never
    around an update or a call, and never together with another link's. */
class PolledUpdater::Link : public juce::CallbackMessage
{
public:
    Link(PolledUpdater& u, Link* sameOwnerAs) noexcept
        : firstOfOwner(sameOwnerAs == nullptr || sameOwnerAs->firstOfOwner == nullptr
                           ? sameOwnerAs
                           : sameOwnerAs->firstOfOwner.get()),
          updater(&u)
    {
    }

    /** Runs the update if one waits and the updater is still there. [message thread] */
    void deliver()
    {
        // The owner may go during the update, and with it the updater's hold on this.
        const juce::ReferenceCountedObjectPtr<Link> keep(this);
        PolledUpdater* target = nullptr;
        {
            const std::lock_guard<std::mutex> sl(stateLock);
            target = updater.load(std::memory_order_relaxed);

            if (target == nullptr || !pending.exchange(false, std::memory_order_acq_rel))
                return;

            ++running;
        }

        const Delivering delivering(*this);
        target->handleUpdate();
    }

    /** Posts this for a delivery, unless it waits in the queue already. [not the audio thread] */
    void post()
    {
        if (!posted.exchange(true, std::memory_order_acq_rel))
            if (!juce::CallbackMessage::post())
                posted.store(false, std::memory_order_release);
    }

    void messageCallback() override
    {
        // Down first: a trigger during the update posts again.
        posted.store(false, std::memory_order_release);
        deliver();
    }

    /** Once this returns, no update runs or will run, but for those calling out, which touch
        nothing of the updater once their calls return. Waits for a delivery under way on another
        thread until it ends or calls out; inside one on this thread, it only makes sure it is
        the last. [any thread] */
    void cancel()
    {
        std::unique_lock<std::mutex> sl(stateLock);
        updater.store(nullptr, std::memory_order_relaxed);
        pending.store(false, std::memory_order_release);

        if (isDeliveringOnThisThread())
            return;

        stateChanged.wait(sl, [this] { return running == 0; });
    }

    /** Whether cancel() has been called. */
    bool isCancelled() const noexcept { return updater.load(std::memory_order_relaxed) == nullptr; }

    /** Whether a delivery of any link is under way on this thread. */
    static bool isAnyDeliveringOnThisThread() noexcept { return Delivering::innermost() != nullptr; }

    /** Counts a call out of this link's owner against the owner's deliveries under way on this
        thread. False, and nothing counted, when this link or one of those has been cancelled: the
        call must not be made. [message thread] */
    bool beginCallOut()
    {
        if (isCancelled())
            return false;

        if (countCallOut(true))
            return true;

        countCallOut(false);
        return false;
    }

    /** Ends what beginCallOut counted. False when this link or one of the deliveries counted
        against has been cancelled meanwhile: the caller must then touch nothing of the owner. */
    bool endCallOut() { return countCallOut(false) && !isCancelled(); }

    std::atomic<bool> pending{false};

private:
    /** One delivery under way, in the chain of its thread for as long as the update runs. */
    struct Delivering
    {
        explicit Delivering(Link& l) noexcept : link(l), outer(innermost()) { innermost() = this; }

        ~Delivering()
        {
            innermost() = outer;
            const std::lock_guard<std::mutex> sl(link.stateLock);
            --link.running;
            link.stateChanged.notify_all();
        }

        /** The innermost delivery under way on this thread, if any. */
        static Delivering*& innermost() noexcept
        {
            thread_local Delivering* delivering = nullptr;
            return delivering;
        }

        Link& link;
        Delivering* const outer;
        int callsOut = 0; // this thread's only; changed under the link's state lock
    };

    /** The first link of this link's owner: what every link of one owner has in common. */
    const Link& ownerKey() const noexcept { return firstOfOwner != nullptr ? *firstOfOwner : *this; }

    bool isDeliveringOnThisThread() const noexcept
    {
        for (auto* d = Delivering::innermost(); d != nullptr; d = d->outer)
            if (&d->link == this)
                return true;

        return false;
    }

    /** Adds one call out to (or takes one from) each delivery of this link's owner under way on
        this thread. A delivery counts for its link's cancel only while none of its calls out is
        under way; one nested inside such a call runs the owner's code again and counts. Returns
        whether none of those deliveries' links has been cancelled. */
    bool countCallOut(bool begins)
    {
        const auto& key = ownerKey();
        auto allThere = true;

        for (auto* d = Delivering::innermost(); d != nullptr; d = d->outer)
        {
            auto& l = d->link;

            if (&l.ownerKey() != &key)
                continue;

            const std::lock_guard<std::mutex> sl(l.stateLock);
            allThere = allThere && !l.isCancelled();

            if (begins ? d->callsOut++ == 0 : --d->callsOut == 0)
            {
                l.running += begins ? -1 : 1;
                l.stateChanged.notify_all();
            }
        }

        return allThere;
    }

    // Held so that the key stays this owner's for as long as any link of it is there.
    const juce::ReferenceCountedObjectPtr<Link> firstOfOwner;

    std::mutex stateLock;
    std::condition_variable stateChanged;
    std::atomic<PolledUpdater*> updater; // written under stateLock
    int running = 0;                     // deliveries under way and not calling out; stateLock
    std::atomic<bool> posted{false};
};

//==============================================================================
/** What delivers the updates the audio thread triggered: a thread that sleeps on the process's
    wake signal until the audio thread flags something, posts one walk of the updaters to the
    message thread, gathers for pollIntervalMs what comes meanwhile into the next walk, and sleeps
    again once a look finds nothing flagged. So the message thread is woken only when something
    waits, and an idle process wakes nothing of it.

    Updaters come and go on any thread, so the list of links is guarded; the lock is held only
    while the list changes or the walk copies the links that wait, never while an update runs, so
    an updater that goes on a host thread waits for nobody's update but its own. A walk holds the
    links it copied, so one whose updater goes meanwhile is only found empty.

    One for the process, made by the first updater and deleted by JUCE's shutdown, on whatever
    thread that runs: a walk under way copies the links it delivers to first and touches nothing
    of the poller after. */
class PolledUpdater::Poller : private juce::Thread,
                              private juce::AsyncUpdater,
                              private juce::DeletedAtShutdown
{
public:
    Poller() : juce::Thread("Ostinel poller") { startThread(); }

    ~Poller() override
    {
        signalThreadShouldExit();
        pollerWake().post();
        stopThread(4000);
        cancelPendingUpdate();
        clearSingletonInstance();
    }

    void add(Link* link)
    {
        const juce::ScopedLock sl(lock);
        links.add(link);
    }

    void remove(Link* link)
    {
        const juce::ScopedLock sl(lock);
        links.removeFirstMatchingValue(link);
    }

    JUCE_DECLARE_SINGLETON(Poller, false)

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            // Acquire: the flags of the updaters triggered before it was raised are seen, and the
            // post hands that on to the message thread.
            const auto fromAudio = anyTriggeredOnAudioThread.exchange(false);
            const auto atPace = anyTriggeredAtPace.exchange(false);

            if (fromAudio || atPace)
            {
                triggerAsyncUpdate();

                // What is raised from now on waits for the next walk: at most one walk every
                // pollIntervalMs while audio keeps raising or an updater keeps coming round.
                wait(pollIntervalMs);
                continue;
            }

            pollerSleeps.store(true);

            // Looked at once more after saying it sleeps: a trigger after this look finds
            // pollerSleeps up and posts the wake signal.
            if (anyTriggeredOnAudioThread.load() || anyTriggeredAtPace.load() || threadShouldExit())
            {
                pollerSleeps.store(false);
                continue;
            }

            pollerWake().wait();
        }
    }

    void handleAsyncUpdate() override
    {
        // In the order the updaters were made, so that one made last is delivered last.
        juce::ReferenceCountedArray<Link> due;
        {
            const juce::ScopedLock sl(lock);

            for (auto* link : links)
                if (link->pending.load(std::memory_order_acquire))
                    due.add(link);
        }

        for (auto* link : due)
            link->deliver();
    }

    juce::CriticalSection lock;
    juce::Array<Link*> links;
};

JUCE_IMPLEMENT_SINGLETON(PolledUpdater::Poller)

//==============================================================================
PolledUpdater::Presence::Presence(Link& l) noexcept : link(&l) {}

PolledUpdater::Presence::~Presence() = default;

bool PolledUpdater::Presence::stillThere() const noexcept
{
    return !link->isCancelled();
}

//==============================================================================
PolledUpdater::PolledUpdater() : PolledUpdater(nullptr) {}

PolledUpdater::PolledUpdater(const PolledUpdater* sameOwnerAs)
    : link(new Link(*this, sameOwnerAs != nullptr ? sameOwnerAs->link.get() : nullptr))
{
    Poller::getInstance()->add(link.get());
}

PolledUpdater::~PolledUpdater()
{
    cancelUpdate();
}

PolledUpdater::Presence PolledUpdater::presence() const noexcept
{
    return Presence(*link);
}

void PolledUpdater::triggerUpdate() noexcept
{
    if (link->pending.exchange(true, std::memory_order_acq_rel))
        return;

    // Posting is what the audio thread must not do; everywhere else it brings the update sooner.
    if (AudioThread::isCurrent())
        flagForPoller();
    else
        link->post();
}

void PolledUpdater::triggerUpdateAtPollersPace() noexcept
{
    if (!link->pending.exchange(true, std::memory_order_acq_rel))
        flagForPoller(anyTriggeredAtPace);
}

void PolledUpdater::cancelUpdate()
{
    // After JUCE's shutdown there is no poller left to leave.
    if (auto* poller = Poller::getInstanceWithoutCreating())
        poller->remove(link.get());

    link->cancel();
}

void PolledUpdater::handleUpdateNowIfNeeded()
{
    link->deliver();
}

bool PolledUpdater::isDelivering() noexcept
{
    return Link::isAnyDeliveringOnThisThread();
}

//==============================================================================
PolledUpdater::CallingOut::CallingOut(Link& l) noexcept : link(&l) {}

PolledUpdater::CallingOut::~CallingOut() = default;

bool PolledUpdater::CallingOut::begin()
{
    return link->beginCallOut();
}

bool PolledUpdater::CallingOut::end()
{
    return link->endCallOut();
}

} // namespace krk
