#include "core/KRThreadPool.h"

#include "core/KRLoadedCode.h"
#include "library/KRLibraryManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <optional>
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

    Each worker is in one state (Worker::State), and what the pool counts is counted from those
    states and from which worker runs which job, so no count can disagree with another. A worker
    in a job runs while its job has moved within stuckAfter and has not been asked to stop, and is
    stuck or stopped otherwise; only the running ones count against the cap. Whenever the pool
    changes, startWorkersAsNeeded makes sure that enough workers will look at the waiting jobs (the
    free ones and the standby): one for each job that may start now, and one more (the standby)
    when a job must still wait. A worker that looks takes the first waiting job if fewer than the
    cap run; otherwise it becomes the standby if there is none, or leaves. */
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
        jobs.push_back({job, deleteWhenFinished, nextJobId++, nullptr, Clock::now()});
        startWorkersAsNeeded();

        jassert(numLooking() > 0); // or the job waits for the next worker
    }

    /** As juce::ThreadPool::removeAllJobs: the selected jobs that wait are removed, those that run
        are asked to stop if so told and waited for timeOutMs at most (for ever if negative);
        false when one waited for still runs then. A running job asked to stop before this call is
        not waited for again: whoever asked has let it go (a user who stopped waiting for it), and
        it may be stuck in a call that never returns. Nor, with stillMs 0 or more, is one that has
        not moved for stillMs, as the call begins or while it waits: it is stuck in a call, and
        waiting cannot help. */
    bool removeAllJobs(bool interruptRunningJobs, int timeOutMs, juce::ThreadPool::JobSelector* selector,
                       int stillMs)
    {
        const auto stuck = [still = std::chrono::milliseconds(stillMs)](const Entry& e, Clock::time_point now)
        { return still.count() >= 0 && e.worker != nullptr && now - movedAt(*e.worker) >= still; };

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
                else if (it->worker != nullptr)
                {
                    if (!it->job->shouldExit() && !stuck(*it, Clock::now()))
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

            // A job asked to stop no longer counts against the cap, so a waiting one may start at
            // once; a standby with no job left to wait for ends.
            startWorkersAsNeeded();
        }

        removed.clear();
        const auto start = juce::Time::getMillisecondCounter();

        for (;;)
        {
            {
                const juce::ScopedLock sl(lock);
                const auto now = Clock::now();
                running.erase(std::remove_if(running.begin(), running.end(),
                                             [&](juce::uint64 id)
                                             {
                                                 const auto it = findJob(id);
                                                 return it == jobs.end() || stuck(*it, now);
                                             }),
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

    /** How long since job, while a worker runs it, last moved; since it was queued while it waits;
        0 for a job the pool does not hold. */
    int getMillisecondsSinceMoved(const juce::ThreadPoolJob* job) const
    {
        const juce::ScopedLock sl(lock);
        const auto it =
            std::find_if(jobs.begin(), jobs.end(), [job](const Entry& e) { return e.job == job; });

        if (it == jobs.end())
            return 0;

        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
            Clock::now() - (it->worker != nullptr ? movedAt(*it->worker) : it->queuedAt));
        return (int)juce::jlimit<std::chrono::milliseconds::rep>(0, std::numeric_limits<int>::max(),
                                                                 since.count());
    }

    /** Waits until every worker that runs no job has ended, or until the deadline (a millisecond
        counter). With no job waiting, a worker in no job is only on its way out. */
    void waitForFreeWorkersToEnd(juce::uint32 deadline) const
    {
        for (;;)
        {
            {
                const juce::ScopedLock sl(lock);

                if (std::all_of(workers.begin(), workers.end(),
                                [](const Worker* w)
                                { return w->state == State::inJob || !w->isThreadRunning(); }))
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

private:
    class Worker;

    /** What a worker does now. [the pool's lock] */
    enum class State
    {
        free,    // made, or back from a job: it looks at the waiting jobs next
        inJob,   // runs the job whose entry names it
        standby, // waits for a running job to turn stuck, while jobs wait behind a full cap
        leaving  // found no job it may take: its thread ends
    };

    struct Entry
    {
        juce::ThreadPoolJob* job;
        bool deleteWhenFinished;
        juce::uint64 id; // pointers are reused once a job is deleted; ids are not
        Worker* worker;  // the worker that runs it; none while it waits
        Clock::time_point queuedAt; // when it began to wait, last
    };

    /** What a worker that looked at the waiting jobs does: runs entry, or stands by for
        standbyMs, or (with neither) leaves. */
    struct Pick
    {
        std::optional<Entry> entry;
        int standbyMs = 0;
    };

    class Worker : public juce::Thread
    {
    public:
        explicit Worker(Workers& w) : juce::Thread("Ostinel pool"), owner(w) {}

        void run() override
        {
            currentJobMoved = &jobMoved;
            owner.work(*this);
            currentJobMoved = nullptr;
        }

        State state = State::free; // guarded by the pool's lock

        /** The job it runs while inJob, none otherwise. [the pool's lock] */
        const juce::ThreadPoolJob* job = nullptr;

        /** When its job last moved (Clock ticks): set as it takes the job, then by the job. */
        std::atomic<Clock::rep> jobMoved{0};

    private:
        Workers& owner;
    };

    static Clock::time_point movedAt(const Worker& w)
    {
        return Clock::time_point(Clock::duration(w.jobMoved.load(std::memory_order_relaxed)));
    }

    /** A worker's life, as juce::ThreadPool's: take a job, run it and give it back, or stand by
        while jobs wait behind a full cap, until it finds no job it may take. */
    void work(Worker& self)
    {
        for (;;)
        {
            const auto next = pickNextJob(self);

            if (next.entry.has_value())
                giveBack(self, *next.entry, run(*next.entry));
            else if (next.standbyMs > 0)
                standbyWake.wait(next.standbyMs);
            else
                return;
        }
    }

    /** Takes the first waiting job if fewer than the cap run. Otherwise, while a job waits, the
        worker stands by until a running job could have turned stuck (or until told that the pool
        changed), unless another already does; else it leaves, and a later job gets a worker of
        its own. */
    Pick pickNextJob(Worker& self)
    {
        const juce::ScopedLock sl(lock);
        const auto now = Clock::now();
        auto untilFirstStuck = stuckAfter;
        const auto next = firstWaiting();

        if (next == jobs.end())
            return leave(self);

        if (numRunning(now, &untilFirstStuck) < maxRunning())
        {
            next->worker = &self;
            self.state = State::inJob;
            self.job = next->job;
            self.jobMoved.store(now.time_since_epoch().count(), std::memory_order_relaxed);

            // More may start, and the standby may be needed, or have nothing left to wait for.
            startWorkersAsNeeded();
            return {*next};
        }

        if (const auto* other = standby(); other != nullptr && other != &self)
            return leave(self);

        self.state = State::standby;
        return {std::nullopt, (int)std::chrono::ceil<std::chrono::milliseconds>(untilFirstStuck).count() + 1};
    }

    /** [lock held] */
    static Pick leave(Worker& self)
    {
        self.state = State::leaving;
        return {};
    }

    static juce::ThreadPoolJob::JobStatus run(const Entry& entry)
    {
        try
        {
            return entry.job->runJob();
        }
        catch (...)
        {
            jassertfalse; // a job must not throw
        }

        return juce::ThreadPoolJob::jobHasFinished;
    }

    /** Takes back a job that has run: it waits again when it asks to run again and has not been
        asked to stop, and ends otherwise. The worker is free again. */
    void giveBack(Worker& self, const Entry& entry, juce::ThreadPoolJob::JobStatus status)
    {
        auto deleteJob = false;
        {
            const juce::ScopedLock sl(lock);
            self.state = State::free;
            self.job = nullptr;

            if (const auto it = findJob(entry.id); it != jobs.end())
            {
                const auto again =
                    status == juce::ThreadPoolJob::jobNeedsRunningAgain && !it->job->shouldExit();
                jobs.erase(it);

                if (again)
                    jobs.push_back({entry.job, entry.deleteWhenFinished, entry.id, nullptr, Clock::now()});
                else
                    deleteJob = entry.deleteWhenFinished;
            }
        }

        if (deleteJob)
            delete entry.job;

        jobFinished.signal();
    }

    std::vector<Entry>::iterator findJob(juce::uint64 id)
    {
        return std::find_if(jobs.begin(), jobs.end(), [id](const Entry& e) { return e.id == id; });
    }

    /** The first job that waits, or jobs.end(). [lock held] */
    std::vector<Entry>::iterator firstWaiting()
    {
        return std::find_if(jobs.begin(), jobs.end(), [](const Entry& e) { return e.worker == nullptr; });
    }

    /** The worker standing by, or none. [lock held] */
    const Worker* standby() const
    {
        const auto it = std::find_if(workers.begin(), workers.end(),
                                     [](const Worker* w) { return w->state == State::standby; });
        return it != workers.end() ? *it : nullptr;
    }

    /** The workers that will look at the waiting jobs: the free ones and the standby. [lock held] */
    int numLooking() const
    {
        return (int)std::count_if(workers.begin(), workers.end(),
                                  [](const Worker* w)
                                  { return w->state == State::free || w->state == State::standby; });
    }

    /** How many workers in a job run (are neither stuck nor asked to stop) now; and in
        untilFirstStuck, how long until the first of them would count as stuck if its job did not
        move meanwhile. A job asked to stop is let go by whoever asked: it may still be in a call
        that never returns, and holds no place a waiting job could have. [lock held] */
    int numRunning(Clock::time_point now, Clock::duration* untilFirstStuck = nullptr) const
    {
        auto running = 0;
        auto first = stuckAfter;

        for (const auto* w : workers)
        {
            if (w->state != State::inJob || w->job->shouldExit())
                continue;

            if (const auto left = movedAt(*w) + stuckAfter - now; left > Clock::duration::zero())
            {
                ++running;
                first = std::min(first, left);
            }
        }

        if (untilFirstStuck != nullptr)
            *untilFirstStuck = first;

        return running;
    }

    /** Makes workers until those that will look at the waiting jobs are one for each job that may
        start now, plus the standby when a job must still wait after them; wakes the standby when
        it may start a job or has no job left to wait for. [lock held] */
    void startWorkersAsNeeded()
    {
        const auto waiting =
            (int)std::count_if(jobs.begin(), jobs.end(), [](const Entry& e) { return e.worker == nullptr; });
        const auto mayStart = std::max(0, maxRunning() - numRunning(Clock::now()));

        if (standby() != nullptr && (waiting == 0 || mayStart > 0))
            standbyWake.signal();

        if (waiting == 0)
            return;

        const auto wanted = std::min(waiting, mayStart) + (waiting > mayStart ? 1 : 0);

        for (auto n = wanted - numLooking(); n > 0; --n)
        {
            auto worker = std::make_unique<Worker>(*this);

            // Free from the start, so that it is counted before its thread gets the lock.
            if (!worker->startThread())
                break; // the job waits for the next worker; jassert in addJob tells

            workers.add(worker.release());
        }
    }

    /** Hands over the workers whose threads have ended, to be deleted outside the lock. */
    void takeEndedWorkers(juce::OwnedArray<Worker>& ended)
    {
        for (int i = workers.size(); --i >= 0;)
            if (workers.getUnchecked(i)->state == State::leaving &&
                !workers.getUnchecked(i)->isThreadRunning())
                ended.add(workers.removeAndReturn(i));
    }

    juce::CriticalSection lock;
    std::vector<Entry> jobs;
    juce::OwnedArray<Worker> workers;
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
    // asked yet gets the time a job has to stop, while it moves. A job asked before and still
    // running is stuck, or was let go by a user who stopped waiting for it, and is not waited for
    // again.
    workers->removeAllJobs(true, timeoutMs, nullptr, KRLibraryManager::jobGivenUpAfterMs);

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
                                 juce::ThreadPool::JobSelector* selectedJobsToRemove, int stillMs)
{
    return workers->removeAllJobs(interruptRunningJobs, timeOutMs, selectedJobsToRemove, stillMs);
}

int KRThreadPool::getNumJobs() const noexcept
{
    return workers->getNumJobs();
}

int KRThreadPool::getNumThreads() const noexcept
{
    return workers->getNumThreads();
}

int KRThreadPool::getMillisecondsSinceMoved(const juce::ThreadPoolJob* job) const
{
    return workers->getMillisecondsSinceMoved(job);
}

void KRThreadPool::jobIsMoving() noexcept
{
    if (auto* moved = currentJobMoved)
        moved->store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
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
