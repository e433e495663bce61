#include "core/KRThreadPool.h"

#include "core/KRLoadedCode.h"
#include "library/KRLibraryManager.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int maxPoolThreads = 4;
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

int KRThreadPool::reclaimLeftBehind()
{
    auto& left = leftBehind();
    const juce::ScopedLock sl(left.lock);

    for (int i = left.pools.size(); --i >= 0;)
        if (left.pools.getUnchecked(i)->haveAllEnded())
            delete left.pools.removeAndReturn(i);

    return left.pools.size();
}
