#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

/** The worker threads shared by every instance of the process; preset import and export run on
    it, and nothing else. (The look at a file dialog's last folder has a thread of its own: one
    stuck on a share that stopped answering must not hold a worker that imports and exports need.)

    It has no thread while no job runs: a job that finds no free worker gets a new one (at most
    one per core, and four), and a worker ends as soon as it finds no job waiting. The jobs are
    juce::ThreadPoolJobs and are stopped as juce::ThreadPool stops them (shouldExit());
    ThreadPoolJob::isRunning() and getCurrentThreadPoolJob() know nothing of this pool.

    Going, it never stops a worker by force (that leaves the worker's locks and memory broken and
    aborts the process) and waits at most KRLibraryManager::jobStopTimeoutMs: a job no instance
    has asked to stop gets that long, one already asked is not waited for again, and the free
    workers end meanwhile. A worker still busy then, stuck in a read that does not return (a hung
    network share), is left behind with its pool: it ends alone once the read returns, and a later
    pool deletes what it left. The program's code then stays loaded for the rest of the process
    (KRLoadedCode), since the worker still has to return through it even after a host has unloaded
    the plug-in. */
class KRThreadPool
{
public:
    KRThreadPool();
    ~KRThreadPool();

    void addJob(juce::ThreadPoolJob* job, bool deleteJobWhenFinished);
    void addJob(std::function<void()> job);
    bool removeAllJobs(bool interruptRunningJobs, int timeOutMs,
                       juce::ThreadPool::JobSelector* selectedJobsToRemove = nullptr);
    int getNumJobs() const noexcept;

    /** How many workers run now: none while the pool has no job. */
    int getNumThreads() const noexcept;

    /** Deletes the pools left behind whose workers have all ended since; returns how many are
        still waiting for a worker. [any thread] */
    static int reclaimLeftBehind();

private:
    class Workers;
    struct LeftBehind;

    static LeftBehind& leftBehind();

    std::unique_ptr<Workers> workers;

    JUCE_DECLARE_NON_COPYABLE(KRThreadPool)
};
