#include "core/KRThreadPool.h"

#include "core/KRLoadedCode.h"
#include "library/KRLibraryManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <vector>

namespace
{
constexpr int maxRunningJobs = 4;

using Clock = std::chrono::steady_clock;
constexpr Clock::duration stuckAfter = std::chrono::milliseconds(KRThreadPool::stuckAfterMs);

/** When the job of the worker this thread is last moved (Clock ticks); set by the worker for its
    own thread, null on every other thread. */
thread_local std::atomic<Clock::rep>* currentJobMoved = nullptr;
} // namespace

//==============================================================================
/** The workers of one KRThreadPool and the jobs they run. Its lock is held only while the lists
    change or are looked at, never while a job runs.

    A worker is busy (in a job) or free (made, between two jobs, or the standby). A busy worker
    runs while its job has moved within stuckAfter, and is stuck otherwise; only the running ones
    count against the cap. Whenever the pool changes, startWorkersAsNeeded makes sure that enough
    free workers will look at the waiting jobs: one for each job that may start now, and one more
    (the standby) when a job must still wait. A free worker takes the first waiting job if fewer
    than the cap run; otherwise it becomes the standby if there is none, or ends. */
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
        startWorkersAsNeeded();

        jassert(numFree > 0); // or the job waits for the next worker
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

            // A standby with no job left to wait for ends.
            startWorkersAsNeeded();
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

    static int maxRunning() { return juce::jmin(juce::SystemStats::getNumCpus(), maxRunningJobs); }

    int getMillisecondsSinceMoved(const juce::ThreadPoolJob* job) const
    {
        const juce::ScopedLock sl(lock);
        const auto it = std::find_if(jobs.begin(), jobs.end(),
                                     [job](const Entry& e) { return e.job == job && e.running; });

        if (it == jobs.end() || it->worker == nullptr)
            return 0;

        const auto moved =
            Clock::time_point(Clock::duration(it->worker->jobMoved.load(std::memory_order_relaxed)));
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - moved).count();
        return (int)std::clamp<decltype(since)>(since, 0, std::numeric_limits<int>::max());
    }

private:
    class Worker;

    struct Entry
    {
        juce::ThreadPoolJob* job;
        bool deleteWhenFinished;
        juce::uint64 id; // pointers are reused once a job is deleted; ids are not
        bool running;
        Worker* worker = nullptr; // the worker running it
    };

    class Worker : public juce::Thread
    {
    public:
        explicit Worker(Workers& w) : juce::Thread("Ostinel pool"), owner(w) {}

        void run() override
        {
            currentJobMoved = &jobMoved;
            owner.runJobs(*this);
            currentJobMoved = nullptr;
        }

        bool inJob = false; // guarded by the pool's lock
        bool leaving = false;

        /** When its job last moved (Clock ticks): set as it takes the job, then by the job. */
        std::atomic<Clock::rep> jobMoved{0};

    private:
        Workers& owner;
    };

    std::vector<Entry>::iterator findJob(juce::uint64 id)
    {
        return std::find_if(jobs.begin(), jobs.end(), [id](const Entry& e) { return e.id == id; });
    }

    /** The first job that waits, or jobs.end(). [lock held] */
    std::vector<Entry>::iterator firstWaiting()
    {
        return std::find_if(jobs.begin(), jobs.end(), [](const Entry& e) { return !e.running; });
    }

    /** How many busy workers run (are not stuck) now; and in untilFirstStuck, how long until the
        first of them would count as stuck if its job did not move meanwhile. [lock held] */
    int numRunning(Clock::time_point now, Clock::duration* untilFirstStuck = nullptr) const
    {
        auto running = 0;
        auto first = stuckAfter;

        for (const auto* w : workers)
        {
            if (!w->inJob)
                continue;

            const auto left =
                Clock::time_point(Clock::duration(w->jobMoved.load(std::memory_order_relaxed))) + stuckAfter -
                now;

            if (left > Clock::duration::zero())
            {
                ++running;
                first = std::min(first, left);
            }
        }

        if (untilFirstStuck != nullptr)
            *untilFirstStuck = first;

        return running;
    }

    /** Makes workers until the free ones (each of which will look at the waiting jobs) are one
        for each job that may start now, plus the standby when a job must still wait after them;
        wakes the standby when it may start a job or has no job left to wait for. [lock held] */
    void startWorkersAsNeeded()
    {
        const auto waiting =
            (int)std::count_if(jobs.begin(), jobs.end(), [](const Entry& e) { return !e.running; });
        const auto mayStart = std::max(0, maxRunning() - numRunning(Clock::now()));

        if (standby != nullptr && (waiting == 0 || mayStart > 0))
            standbyWake.signal();

        if (waiting == 0)
            return;

        const auto wanted = std::min(waiting, mayStart) + (waiting > mayStart ? 1 : 0);

        for (auto n = wanted - numFree; n > 0; --n)
        {
            auto worker = std::make_unique<Worker>(*this);
            ++numFree;

            if (!worker->startThread())
            {
                --numFree; // the job waits for the next worker; jassert in addJob tells
                break;
            }

            workers.add(worker.release());
        }
    }

    /** A worker's life: the jobs it may start, until it finds none. */
    void runJobs(Worker& self)
    {
        for (;;)
        {
            Entry entry{};
            {
                const juce::ScopedLock sl(lock);

                for (;;)
                {
                    const auto now = Clock::now();
                    auto untilFirstStuck = stuckAfter;
                    const auto next = firstWaiting();
                    const auto mayStart =
                        next != jobs.end() && numRunning(now, &untilFirstStuck) < maxRunning();

                    if (mayStart)
                    {
                        if (standby == &self)
                            standby = nullptr;

                        next->running = true;
                        next->worker = &self;
                        entry = *next;
                        self.inJob = true;
                        self.jobMoved.store(now.time_since_epoch().count(), std::memory_order_relaxed);
                        --numFree;

                        // More may start, and the standby may be needed, or have nothing left.
                        startWorkersAsNeeded();
                        break;
                    }

                    // From here on the worker only returns: a later job gets a worker of its own.
                    if (next == jobs.end() || (standby != nullptr && standby != &self))
                    {
                        if (standby == &self)
                            standby = nullptr;

                        --numFree;
                        self.leaving = true;
                        return;
                    }

                    // Jobs wait while the cap is full: wait until a running job could have turned
                    // stuck, or until told that the pool changed.
                    standby = &self;
                    const auto waitMs =
                        std::chrono::ceil<std::chrono::milliseconds>(untilFirstStuck).count() + 1;
                    const juce::ScopedUnlock ul(lock);
                    standbyWake.wait((int)waitMs);
                }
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
                ++numFree;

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
    int numFree = 0;           // workers not in a job that have not begun to leave
    Worker* standby = nullptr; // the free worker waiting while jobs wait behind a full cap
    juce::uint64 nextJobId = 0;
    juce::WaitableEvent jobFinished;
    juce::WaitableEvent standbyWake;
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
        KRLoadedCode::keepForTheRestOfTheProcess();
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

void KRThreadPool::jobIsMoving() noexcept
{
    if (auto* moved = currentJobMoved)
        moved->store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

int KRThreadPool::getMillisecondsSinceMoved(const juce::ThreadPoolJob* job) const
{
    return workers->getMillisecondsSinceMoved(job);
}

int KRThreadPool::getMaxRunningJobs() noexcept
{
    return Workers::maxRunning();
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
