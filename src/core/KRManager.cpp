#include "core/KRManager.h"

#include "core/KRExposedParameter.h"
#include "core/KRGlobal.h"
#include "core/KRPlayhead.h"
#include "core/KRProcessor.h"
#include "core/KRStorage.h"
#include "core/KRStoredNumber.h"
#include "core/KRXmlFile.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"
#include "library/KRLibraryManager.h"
#include "krk/krk_AudioThread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#if !JUCE_WINDOWS
#include <dlfcn.h>
#endif

namespace
{
constexpr int maxPoolThreads = 4;

bool isStandaloneApp()
{
    return juce::JUCEApplicationBase::isStandaloneApp();
}

/** Keeps the code of this program or plug-in mapped for the rest of the process, whatever the host
    unloads: a worker left behind returns through it once its read returns. */
void keepCodeLoaded()
{
#if !JUCE_WINDOWS
    static const bool kept = []
    {
        Dl_info info;
        return dladdr(reinterpret_cast<void*>(&keepCodeLoaded), &info) != 0 && info.dli_fname != nullptr &&
               dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
    juce::ignoreUnused(kept);
#endif
}
} // namespace

//==============================================================================
/** The workers of one KRThreadPool and the jobs they run. A worker is made when a job comes and
    no free worker would take it (up to maxPoolThreads), and ends as soon as it finds no job
    waiting, so a pool without jobs has no thread: nothing of it wakes while no job runs. Its lock
    is held only while the lists change or are looked at, never while a job runs. */
class KRThreadPool::Workers
{
public:
    Workers() = default;

    /** Only once every worker has ended (haveAllEnded). */
    ~Workers()
    {
        jassert(haveAllEnded());

        for (auto& entry : jobs)
            if (entry.deleteWhenFinished)
                delete entry.job;
    }

    void addJob(juce::ThreadPoolJob* job, bool deleteWhenFinished)
    {
        jassert(job != nullptr);
        juce::OwnedArray<Worker> ended;

        const juce::ScopedLock sl(lock);
        takeEndedWorkers(ended);
        jobs.push_back({job, deleteWhenFinished, nextJobId++, false});

        const auto waiting =
            (int)std::count_if(jobs.begin(), jobs.end(), [](const Entry& e) { return !e.running; });

        if (waiting > numLive - numBusy && numLive < maxThreads())
        {
            auto worker = std::make_unique<Worker>(*this);
            ++numLive;

            if (worker->startThread())
                workers.add(worker.release());
            else
                --numLive; // the job waits for the next worker; jassert below tells
        }

        jassert(numLive > 0);
    }

    /** As juce::ThreadPool::removeAllJobs: the selected jobs that wait are removed, those that run
        are asked to stop if so told and waited for timeOutMs at most (for ever if negative);
        false when one still runs then. */
    bool removeAllJobs(bool interruptRunningJobs, int timeOutMs,
                       juce::ThreadPool::JobSelector* selector = nullptr)
    {
        std::vector<juce::uint64> running;
        juce::OwnedArray<juce::ThreadPoolJob> removed;
        {
            const juce::ScopedLock sl(lock);

            for (auto it = jobs.begin(); it != jobs.end();)
            {
                if (selector != nullptr && !selector->isJobSuitable(it->job))
                {
                    ++it;
                }
                else if (it->running)
                {
                    running.push_back(it->id);

                    if (interruptRunningJobs)
                        it->job->signalJobShouldExit();

                    ++it;
                }
                else
                {
                    it->job->signalJobShouldExit();

                    if (it->deleteWhenFinished)
                        removed.add(it->job);

                    it = jobs.erase(it);
                }
            }
        }

        removed.clear();
        const auto start = juce::Time::getMillisecondCounter();

        for (;;)
        {
            {
                const juce::ScopedLock sl(lock);
                running.erase(std::remove_if(running.begin(), running.end(),
                                             [this](juce::uint64 id) { return findJob(id) == jobs.end(); }),
                              running.end());
            }

            if (running.empty())
                return true;

            if (timeOutMs >= 0 && juce::Time::getMillisecondCounter() - start >= (juce::uint32)timeOutMs)
                return false;

            jobFinished.wait(20);
        }
    }

    int getNumJobs() const
    {
        const juce::ScopedLock sl(lock);
        return (int)jobs.size();
    }

    /** The workers whose threads run now. */
    int getNumThreads() const
    {
        const juce::ScopedLock sl(lock);
        return (int)std::count_if(workers.begin(), workers.end(),
                                  [](const Worker* w) { return w->isThreadRunning(); });
    }

    /** Waits until every worker that runs no job has ended, or until the deadline (a millisecond
        counter). With no job waiting, a free worker is only on its way out. */
    void waitForFreeWorkersToEnd(juce::uint32 deadline) const
    {
        for (;;)
        {
            {
                const juce::ScopedLock sl(lock);

                if (std::all_of(workers.begin(), workers.end(),
                                [](const Worker* w) { return w->inJob || !w->isThreadRunning(); }))
                    return;
            }

            if (juce::Time::getMillisecondCounter() >= deadline)
                return;

            juce::Thread::sleep(1);
        }
    }

    /** Whether every worker has ended, so that deleting the pool stops none. */
    bool haveAllEnded() const
    {
        const juce::ScopedLock sl(lock);
        return std::none_of(workers.begin(), workers.end(),
                            [](const Worker* w) { return w->isThreadRunning(); });
    }

private:
    struct Entry
    {
        juce::ThreadPoolJob* job;
        bool deleteWhenFinished;
        juce::uint64 id; // pointers are reused once a job is deleted; ids are not
        bool running;
    };

    class Worker : public juce::Thread
    {
    public:
        explicit Worker(Workers& w) : juce::Thread("Ostinel pool"), owner(w) {}

        void run() override { owner.runJobs(*this); }

        bool inJob = false; // guarded by the pool's lock
        bool leaving = false;

    private:
        Workers& owner;
    };

    static int maxThreads() { return juce::jmin(juce::SystemStats::getNumCpus(), maxPoolThreads); }

    std::vector<Entry>::iterator findJob(juce::uint64 id)
    {
        return std::find_if(jobs.begin(), jobs.end(), [id](const Entry& e) { return e.id == id; });
    }

    /** A worker's life: the first job that waits, until none does. */
    void runJobs(Worker& self)
    {
        for (;;)
        {
            Entry entry{};
            {
                const juce::ScopedLock sl(lock);
                const auto next =
                    std::find_if(jobs.begin(), jobs.end(), [](const Entry& e) { return !e.running; });

                // From here on the worker only returns: a later job gets a worker of its own.
                if (next == jobs.end())
                {
                    --numLive;
                    self.leaving = true;
                    return;
                }

                next->running = true;
                self.inJob = true;
                ++numBusy;
                entry = *next;
            }

            auto status = juce::ThreadPoolJob::jobHasFinished;

            try
            {
                status = entry.job->runJob();
            }
            catch (...)
            {
                jassertfalse; // a job must not throw
            }

            auto deleteJob = false;
            {
                const juce::ScopedLock sl(lock);
                self.inJob = false;
                --numBusy;

                if (const auto it = findJob(entry.id); it != jobs.end())
                {
                    const auto again =
                        status == juce::ThreadPoolJob::jobNeedsRunningAgain && !it->job->shouldExit();
                    jobs.erase(it);

                    if (again)
                        jobs.push_back({entry.job, entry.deleteWhenFinished, entry.id, false});
                    else
                        deleteJob = entry.deleteWhenFinished;
                }
            }

            if (deleteJob)
                delete entry.job;

            jobFinished.signal();
        }
    }

    /** Hands over the workers whose threads have ended, to be deleted outside the lock. */
    void takeEndedWorkers(juce::OwnedArray<Worker>& ended)
    {
        for (int i = workers.size(); --i >= 0;)
            if (workers.getUnchecked(i)->leaving && !workers.getUnchecked(i)->isThreadRunning())
                ended.add(workers.removeAndReturn(i));
    }

    juce::CriticalSection lock;
    std::vector<Entry> jobs;
    juce::OwnedArray<Worker> workers;
    int numLive = 0; // workers that have not begun to leave
    int numBusy = 0; // of them, those in a job
    juce::uint64 nextJobId = 0;
    juce::WaitableEvent jobFinished;
};

/** The pools whose workers were still busy when their KRThreadPool went. Never deleted: a worker
    still stuck when the process ends must find its pool. */
struct KRThreadPool::LeftBehind
{
    juce::CriticalSection lock;
    juce::Array<Workers*> pools;
};

KRThreadPool::LeftBehind& KRThreadPool::leftBehind()
{
    static auto& pools = *new LeftBehind();
    return pools;
}

KRThreadPool::KRThreadPool() : workers(std::make_unique<Workers>())
{
    reclaimLeftBehind();
}

KRThreadPool::~KRThreadPool()
{
    const auto timeoutMs = KRLibraryManager::jobStopTimeoutMs;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

    // Every instance has asked its own jobs to stop and waited for them by now; a job no one has
    // asked yet gets the time a job has to stop. A job asked before and still running is stuck,
    // and is not waited for again.
    struct NotAskedToStop : juce::ThreadPool::JobSelector
    {
        bool isJobSuitable(juce::ThreadPoolJob* job) override { return !job->shouldExit(); }
    } notAsked;

    workers->removeAllJobs(true, timeoutMs, &notAsked);
    workers->removeAllJobs(true, 0);

    // What is left runs, and has been asked to stop; with no job waiting, the free workers are on
    // their way out.
    workers->waitForFreeWorkersToEnd(deadline);

    if (!workers->haveAllEnded())
    {
        keepCodeLoaded();
        auto& left = leftBehind();
        const juce::ScopedLock sl(left.lock);
        left.pools.add(workers.release());
    }

    workers.reset();
    reclaimLeftBehind();
}

void KRThreadPool::addJob(juce::ThreadPoolJob* job, bool deleteJobWhenFinished)
{
    workers->addJob(job, deleteJobWhenFinished);
}

void KRThreadPool::addJob(std::function<void()> job)
{
    struct FunctionJob : juce::ThreadPoolJob
    {
        explicit FunctionJob(std::function<void()> f)
            : juce::ThreadPoolJob("function"), function(std::move(f))
        {
        }

        JobStatus runJob() override
        {
            function();
            return jobHasFinished;
        }

        std::function<void()> function;
    };

    workers->addJob(new FunctionJob(std::move(job)), true);
}

bool KRThreadPool::removeAllJobs(bool interruptRunningJobs, int timeOutMs,
                                 juce::ThreadPool::JobSelector* selectedJobsToRemove)
{
    return workers->removeAllJobs(interruptRunningJobs, timeOutMs, selectedJobsToRemove);
}

int KRThreadPool::getNumJobs() const noexcept
{
    return workers->getNumJobs();
}

int KRThreadPool::getNumThreads() const noexcept
{
    return workers->getNumThreads();
}

int KRThreadPool::reclaimLeftBehind()
{
    auto& left = leftBehind();
    const juce::ScopedLock sl(left.lock);

    for (int i = left.pools.size(); --i >= 0;)
        if (left.pools.getUnchecked(i)->haveAllEnded())
            delete left.pools.removeAndReturn(i);

    return left.pools.size();
}

//==============================================================================
KRManager::KRManager(KRProcessor* processorToUse, KRPlayhead& playheadToUse)
    : appDataFolder(KRStorage::getInstance().appDataFolder), processor(processorToUse),
      playhead(playheadToUse), midiManager(*this), actionManager(processorToUse),
      lastHostCallMs(juce::Time::getMillisecondCounter() - (juce::uint32)hostIdleMs)
{
    sequencer = std::make_unique<KRSequencer>(*this);
    libraryManager = std::make_unique<KRLibraryManager>(*this);

    // "INIT" must hold the engine's untouched defaults, so it is written before the first pattern.
    libraryManager->createDefaultPresetIfNeeded();
    sequencer->generateRandomSequence();

    midiMappingsManager = std::make_unique<KRMidiMappingsManager>(*this);
}

KRManager::~KRManager()
{
    // Marked pushes, waiting host values and learned functions' jobs are dropped with the
    // instance (its processor has dropped them already, before its playhead went).
    cancelDeliveries();

    midiMappingsManager.reset();
    libraryManager.reset();
    sequencer.reset();
}

void KRManager::cancelDeliveries()
{
    idleHostWatch.cancelUpdate();
    cancelUpdate();

    if (midiMappingsManager != nullptr)
        midiMappingsManager->cancelUpdate();
}

//==============================================================================
void KRManager::setEditorHeight(int height, bool notify)
{
    if (height == editorHeight)
        return;

    editorHeight = height;

    if (notify)
        listeners.call([this](Listener& l) { l.editorHeightChanged(editorHeight); });
}

// The learned "Save" function calls these on the audio thread: listeners run once the lock is
// released, so it never waits for them.

void KRManager::setExtraPanel(KRExtraPanel panel)
{
    if (panel == extraPanel)
        return;

    const krk::DeferredNotifications deferred;
    const juce::ScopedLock sl(uiStateLock);
    extraPanel = panel;

    if (panel != KRExtraPanel::none && showLibrary)
        showLibrary = false;

    listeners.call([this](Listener& l) { l.extraPanelChanged(extraPanel); });
}

void KRManager::setShowLibrary(bool show, bool grabFocus)
{
    if (show == showLibrary)
        return;

    const krk::DeferredNotifications deferred;
    const juce::ScopedLock sl(uiStateLock);
    showLibrary = show;
    libraryGrabsFocus = grabFocus;
    setExtraPanel(KRExtraPanel::none);
    listeners.call([this](Listener& l) { l.showLibraryChanged(showLibrary, libraryGrabsFocus); });
}

void KRManager::setToolTipsActive(bool active)
{
    if (active == toolTipsActive)
        return;

    const krk::DeferredNotifications deferred;
    const juce::ScopedLock sl(uiStateLock);
    toolTipsActive = active;
    listeners.call([this](Listener& l) { l.toolTipsActiveChanged(toolTipsActive); });
}

//==============================================================================
void KRManager::setExposedParameterValue(KRExposedParameter* parameter, float normalisedValue)
{
    if (parameter == nullptr)
        return;

    // Off the message thread (the audio thread among others) a mark is all it takes: the message
    // thread pushes what the engine holds then.
    if (!krk::isMessageThread())
    {
        parameter->pushPending = true;
        triggerUpdate();
        return;
    }

    // The host answers a push by setting the parameter, which runs the engine's setter again:
    // that must not happen under the locks of the change being pushed. The held push runs when
    // the scope that raised it ends, while this instance still exists.
    if (krk::DeferredNotifications::isHolding())
    {
        krk::DeferredNotifications::hold([parameter] { pushToHost(*parameter, parameter->getValue()); });
        return;
    }

    pushToHost(*parameter, normalisedValue);
}

void KRManager::setExposedParameterValueLater(KRExposedParameter* parameter)
{
    if (parameter == nullptr)
        return;

    parameter->pushPending = true;
    triggerUpdate();
}

void KRManager::hostCalled() noexcept
{
    if (!krk::AudioThread::isCurrent() && !krk::isMessageThread())
        lastHostCallMs.store(juce::Time::getMillisecondCounter(), std::memory_order_release);
}

bool KRManager::isHostAtWork() const noexcept
{
    const auto sinceLastCall =
        juce::Time::getMillisecondCounter() - lastHostCallMs.load(std::memory_order_acquire);
    return sinceLastCall < (juce::uint32)hostIdleMs;
}

bool KRManager::isSwitchPushMarked() const
{
    return std::any_of(exposedParameters.begin(), exposedParameters.end(),
                       [](auto* parameter)
                       { return parameter->pushesWaitForIdleHost && parameter->pushPending.load(); });
}

void KRManager::pushMarkedBeforeSave()
{
    // Between two blocks as inside one, the audio's time is not spent waiting for the message
    // thread: what is marked reaches the host from there, as it would have without the save.
    if (krk::AudioThread::runsBlocks())
        return;

    if (krk::isMessageThread())
    {
        pushMarked(true);
        return;
    }

    if (!isSwitchPushMarked())
        return;

    // The message thread pushes them; a host thread cannot, since JUCE's wrapper hands what it
    // is told there to the next audio block instead of to the host's view. Should the message
    // thread not come round in time, the state is handed over all the same and the pushes follow.
    const auto request = pushRequests.fetch_add(1, std::memory_order_acq_rel) + 1;
    triggerUpdate();

    std::unique_lock<std::mutex> lock(pushRequestLock);
    pushRequestServed.wait_for(
        lock, std::chrono::milliseconds(pushesBeforeSaveTimeoutMs),
        [this, request] { return !isEarlier(pushRequestsServed.load(std::memory_order_acquire), request); });
}

void KRManager::pushMarked(bool evenWhileHostWorks)
{
    // Taken before the marks are read: a request made after this is served by a later run.
    const auto request = pushRequests.load(std::memory_order_acquire);
    const auto requested = request != pushRequestsServed.load(std::memory_order_relaxed);
    const auto now = juce::Time::getMillisecondCounter();
    const auto heldLongEnough = holdingBack && now - heldBackSinceMs >= (juce::uint32)longestHoldMs;
    const auto holdBack = !evenWhileHostWorks && !requested && !heldLongEnough && isHostAtWork();
    auto anyHeldBack = false;

    // A host may answer a push by deleting the instance.
    const auto delivery = presence();

    for (auto* p : processor->getParameters())
    {
        auto* parameter = dynamic_cast<KRExposedParameter*>(p);

        if (parameter == nullptr)
            continue;

        if (holdBack && parameter->pushesWaitForIdleHost)
        {
            anyHeldBack = anyHeldBack || parameter->pushPending.load();
            continue;
        }

        if (parameter->pushPending.exchange(false))
        {
            pushToHost(*parameter, parameter->getValue());

            if (!delivery.stillThere())
                return;
        }
    }

    if (anyHeldBack)
    {
        if (!holdingBack)
            heldBackSinceMs = now;

        holdingBack = true;
        idleHostWatch.triggerUpdateAtPollersPace();
    }
    else
    {
        holdingBack = false;
    }

    if (requested)
    {
        {
            const std::lock_guard<std::mutex> lock(pushRequestLock);
            pushRequestsServed.store(request, std::memory_order_release);
        }

        pushRequestServed.notify_all();
    }
}

void KRManager::pushToHost(KRExposedParameter& parameter, float normalisedValue)
{
    const auto wrapInGesture = !parameter.gestureOpen;

    if (wrapInGesture)
        parameter.beginChangeGesture();

    parameter.sendValueChangedMessageToListeners(normalisedValue);

    if (wrapInGesture)
        parameter.endChangeGesture();
}

void KRManager::addExposedParameter(KRExposedParameter* parameter)
{
    parameter->manager = this;
    exposedParameters.add(parameter);
}

void KRManager::hostValueSet(KRExposedParameter&)
{
    hostCalled();

    // The message thread may wait for the locks.
    if (krk::isMessageThread())
    {
        settleWaitingChanges();
        return;
    }

    // Any other thread only tries them: it may be the audio thread, which a VST3 host sets
    // parameters on before the block (and before the first block, before it is known as such).
    {
        const krk::DeferredNotifications deferred;
        const ChangeLocks locks(*this, false);

        if (locks.isLocked() && settleWithLocksHeld())
            return;
    }

    // The next block, or the message thread if it comes first.
    triggerUpdate();
}

bool KRManager::hasWaitingChanges() const noexcept
{
    return hostValuesPending.load(std::memory_order_acquire) ||
           (midiMappingsManager != nullptr && midiMappingsManager->hasWaitingMessages());
}

bool KRManager::settleWaitingChanges()
{
    // A block waits for nothing. A thread inside a change holds a lock already, and must not wait
    // for a publication holding it: it tries once (KROrderedChange lets its lock go and waits).
    const auto onAudioThread = krk::AudioThread::isCurrent();
    const auto mayWaitForPublications = !onAudioThread && !KROrderedChange::isInside();

    for (;;)
    {
        if (!hasWaitingChanges())
            return true;

        {
            // Declared first, so that what the changes raise runs once the locks are released.
            const krk::DeferredNotifications deferred;
            const ChangeLocks locks(*this, !onAudioThread);

            if (!locks.isLocked())
                return false;

            if (settleWithLocksHeld())
                return true;
        }

        if (!mayWaitForPublications)
            return false;

        // A change is being published: waited for without the locks, then looked at again.
        waitForPublications();
    }
}

KROrderedChange::KROrderedChange(KRManager& manager, const juce::CriticalSection& lockToHold)
    : lock(&lockToHold)
{
    const auto settles = !isInside() && !krk::AudioThread::isCurrent();

    // Inside from here on: the settle below does not wait for a publication while the lock is
    // held, and the setters it runs do not settle again.
    ++depth();

    for (;;)
    {
        lock->enter();

        // Holding the lock, this change comes after whatever waits now.
        if (!settles || manager.settleWaitingChanges())
            return;

        // A change is being published: waited for holding nothing, then looked at again.
        lock->exit();
        manager.waitForPublications();
    }
}

bool KRManager::publishedStamps(juce::uint32& upTo) const noexcept
{
    // A stamp is taken before the change it orders is published: while a publication is under
    // way, a change older than the newest stamp may still be missing.
    upTo = changeStamp.load();
    return publishers.load() == 0;
}

void KRManager::waitForPublications() const noexcept
{
    // A publication is a few stores long, and takes no lock.
    while (publishers.load() != 0)
        std::this_thread::yield();
}

KRExposedParameter* KRManager::firstWaitingHostValue(juce::uint32 upTo) const
{
    KRExposedParameter* first = nullptr;
    juce::uint32 firstStamp = 0;

    for (auto* parameter : exposedParameters)
    {
        juce::uint32 stamp = 0;

        if (parameter->getPendingStamp(stamp) && !isEarlier(upTo, stamp) &&
            (first == nullptr || isEarlier(stamp, firstStamp)))
        {
            first = parameter;
            firstStamp = stamp;
        }
    }

    return first;
}

bool KRManager::settleWithLocksHeld()
{
    // A setter that a waiting change runs settles again from inside: it finds this run under way.
    if (settling)
        return true;

    juce::uint32 upTo = 0;

    if (!publishedStamps(upTo))
        return false;

    const juce::ScopedValueSetter<bool> inSettle(settling, true);
    auto* mappings = midiMappingsManager.get();

    if (mappings != nullptr)
        mappings->gatherWaitingMessages(upTo);

    // Cleared first: a value set while this runs sets it again.
    auto hostValues = hostValuesPending.exchange(false, std::memory_order_acq_rel);

    for (;;)
    {
        auto* host = hostValues ? firstWaitingHostValue(upTo) : nullptr;
        hostValues = host != nullptr;

        juce::uint32 midiStamp = 0;
        const auto midi = mappings != nullptr && mappings->getNextGatheredStamp(midiStamp);

        juce::uint32 hostStamp = 0;

        if (host != nullptr && host->getPendingStamp(hostStamp) && (!midi || isEarlier(hostStamp, midiStamp)))
        {
            host->applyPendingValue(upTo);
            continue;
        }

        if (midi)
        {
            mappings->runNextGatheredMessage();
            continue;
        }

        break;
    }

    // Values set after the newest stamp seen wait for the next run.
    for (auto* parameter : exposedParameters)
    {
        juce::uint32 stamp = 0;

        if (parameter->getPendingStamp(stamp))
        {
            hostValuesPending.store(true, std::memory_order_release);
            break;
        }
    }

    return true;
}

void KRManager::handleUpdate()
{
    // Changes that found a lock taken, unless a block has run them already; their listeners and
    // pushes run once the locks are released, before the marked pushes below.
    const auto delivery = presence();
    settleWaitingChanges();

    if (delivery.stillThere())
        pushMarked(false);
}

//==============================================================================
KRManager::ChangeLocks::ChangeLocks(KRManager& manager, bool wait) noexcept
    : locks{&manager.sequencer->mutex, &manager.uiStateLock,
            manager.midiMappingsManager != nullptr ? &manager.midiMappingsManager->mappingsLock : nullptr}
{
    for (auto* lock : locks)
    {
        if (lock != nullptr)
        {
            if (wait)
                lock->enter();
            else if (!lock->tryEnter())
                break;
        }

        ++numTaken;
    }

    // Holding them, the thread is inside a change: the setters it runs do not settle again.
    if (isLocked())
        ++KROrderedChange::depth();
}

KRManager::ChangeLocks::~ChangeLocks()
{
    if (isLocked())
        --KROrderedChange::depth();

    for (int i = numTaken; --i >= 0;)
        if (locks[(size_t)i] != nullptr)
            locks[(size_t)i]->exit();
}

//==============================================================================
void KRManager::saveStateToXml(juce::XmlElement* element, bool isPreset)
{
    if (element == nullptr)
        return;

    const auto isPlugin = !isStandaloneApp();

    element->setAttribute("pv", KRGlobal::programVersion);

    if (!isPreset)
    {
        element->setAttribute("editor-h", editorHeight);
        element->setAttribute("toolTipActive", toolTipsActive ? 1 : 0);

        if (isPlugin)
        {
            element->setAttribute("isSync", playhead.syncToHost ? 1 : 0);
            element->setAttribute("bpm", playhead.bpm);
        }
    }

    if (isPlugin)
    {
        // Presets never carry MIDI mappings: the child stays empty. It is also written while the
        // "INIT" preset is saved during construction, before the mappings exist.
        auto* mappings = element->createNewChildElement("midiMappings");

        if (!isPreset && midiMappingsManager != nullptr)
            midiMappingsManager->saveToXml(mappings, isPreset);

        midiOut.saveState(element->createNewChildElement("midiOut"));
    }

    sequencer->saveStateToXml(element->createNewChildElement("sequencer"));
    libraryManager->saveStateToXml(element, isPreset);
}

void KRManager::loadStateFromXml(juce::XmlElement* element, bool isPreset)
{
    if (element == nullptr)
        return;

    const krk::DeferredNotifications deferred;
    const auto isPlugin = !isStandaloneApp();

    // What waits from before this state or preset reaches the engine first, rather than on top
    // of it once this is in place.
    settleWaitingChanges();

    if (!isPreset)
    {
        // Preset steps and quick-preset recalls that learned messages asked for before a restored
        // state would replace it once the message thread came to them.
        if (midiMappingsManager != nullptr)
            midiMappingsManager->dropWaitingPresetJobs();

        // A height no editor can have reads as a missing one does, whether it is no number at
        // all or one below 1, so the state kept is the same with an editor open or not. The
        // editor holds any other height to the limits of its monitor.
        setEditorHeight(KRStoredNumber::readIntOrDefault(*element, "editor-h", defaultEditorHeight, 1,
                                                         std::numeric_limits<int>::max()),
                        true);
        setToolTipsActive(element->getBoolAttribute("toolTipActive", toolTipsActive));

        if (isPlugin)
        {
            const auto sync = element->getBoolAttribute("isSync", true);
            playhead.setSyncToHost(sync, true);

            // While synced the host's tempo takes over with the next block. A stored tempo that
            // is no usable number (damaged or hand-edited state) keeps the current one; any other
            // is held to the tempos the transport and a learned controller set, 0.1 to 999.
            if (!sync)
            {
                const auto bpm = element->getDoubleAttribute("bpm", 120.0);

                if (std::isfinite(bpm) && bpm > 0.0)
                    playhead.setTempo(juce::jlimit(0.1, 999.0, bpm), true);
            }
        }
    }

    if (auto* sequencerState = KRXmlFile::firstChildIgnoringCase(*element, "sequencer"))
        sequencer->loadStateFromXml(sequencerState);

    if (isPlugin)
    {
        auto* mappings = KRXmlFile::firstChildIgnoringCase(*element, "midiMappings");

        if (mappings != nullptr && midiMappingsManager != nullptr)
            midiMappingsManager->loadFromXml(mappings, isPreset);

        if (auto* midiOutState = KRXmlFile::firstChildIgnoringCase(*element, "midiOut"))
            midiOut.loadState(midiOutState);
    }

    libraryManager->loadStateFromXml(element, isPreset);
}
