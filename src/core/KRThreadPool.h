#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>

/** The worker threads shared by every instance of the process; preset import and export run on
    it, and nothing else. (The look at a file dialog's last folder has a thread of its own: one
    stuck on a share that stopped answering must not hold a worker that imports and exports need.)

    At most getMaxRunningJobs() jobs run at once (one per core, and four), and a job stuck on a
    share that stopped answering does not count among them: it holds back no other job, however
    many are stuck, from live instances or from ended ones. A job tells the pool it is moving by
    calling jobIsMoving(): KRLibraryManager's jobs do so each time they look whether to stop
    (between files and between 64 KB chunks of a copy) and after every call they make on the file
    system (each look, open, read, write, sync, close and rename, through KRRegularFileInputStream
    and KRFileReplacement or their own), the check of an imported file's content included. A job
    that has not moved for stuckAfterMs since it started or last moved counts as stuck, and its
    worker no longer counts against the cap, so a waiting job gets a worker of its own; once it
    moves again it counts as running again, and new jobs start only while fewer than the cap
    run. A job whose every call answers within stuckAfterMs, however late (a share that answers
    each call in a second), is never taken for stuck; one held in a single call for longer is.

    A job asked to stop (signalJobShouldExit, as removeAllJobs asks) no longer counts against the
    cap either, from that moment: whoever asked has let it go, and it may be held in a call that
    never returns. A waiting job then starts at once, and removeAllJobs waits for none asked before
    it was called, nor for one still for as long as its caller says waiting cannot help. The
    threads therefore grow only by the stuck and the stopped jobs: at most the cap runs, plus one
    thread per stuck or stopped job still in its call, plus one standby while jobs wait (below).

    It has no thread while no job runs: a job that may start and finds no free worker gets a new
    one, and a worker ends as soon as it finds no job it may start (unless it becomes the
    standby). Nothing of the pool waits or wakes while no job waits (no timer, no polling
    thread). While jobs wait because the cap is full, one worker, the standby, waits for the
    earliest moment a running job may turn stuck (or for the pool to change); it then starts a
    waiting job if a running one has turned stuck meanwhile, and ends as soon as no job waits.
    A worker whose job has returned, also from a read that hung (its library may have asked it
    to stop long ago), looks at the waiting jobs as any free worker does: it takes the first if
    fewer than the cap run, becomes the standby if jobs wait and none stands by, or ends.

    The jobs are juce::ThreadPoolJobs and are stopped as juce::ThreadPool stops them
    (shouldExit()); ThreadPoolJob::isRunning() and getCurrentThreadPoolJob() know nothing of this
    pool.

    Going, it never stops a worker by force (that leaves the worker's locks and memory broken and
    aborts the process) and waits at most KRLibraryManager::jobStopTimeoutMs: a job no instance
    has asked to stop gets that long while it moves, one already asked is not waited for again,
    nor one that has not moved for KRLibraryManager::jobGivenUpAfterMs, and the free workers end
    meanwhile. A worker still busy then, stuck in a read that does not return (a hung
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

    /** As juce::ThreadPool's, except that a running job already asked to stop before this call
        is not waited for again, nor, with stillMs given (0 or more), one that has not moved for
        stillMs, as the call begins or while it waits (it is stuck in a call: waiting cannot help).
        So a job that moves is waited for up to timeOutMs, and one that stops moving meanwhile
        until it has been still for stillMs; true once none of those is left. */
    bool removeAllJobs(bool interruptRunningJobs, int timeOutMs,
                       juce::ThreadPool::JobSelector* selectedJobsToRemove = nullptr, int stillMs = -1);
    int getNumJobs() const noexcept;

    /** How many workers run now: none while the pool has no job. */
    int getNumThreads() const noexcept;

    /** Tells the pool that the job the calling thread runs is moving, not stuck; does nothing on
        a thread that is no worker of a pool (it reads a thread-local pointer and returns). Cheap
        (a clock read and an atomic store), and takes no lock. [any thread] */
    static void jobIsMoving() noexcept;

    /** How many jobs run at most at once, the stuck ones left out: one per core, and four. */
    static int getMaxRunningJobs() noexcept;

    /** How long a job may go without moving before it counts as stuck, in milliseconds. A job
        moves after every call it makes on the file system, and between files and chunks; between
        two moves it waits for one call at most. So on a share that answers each call within a
        second a job moves well within this, even on a loaded machine, and is never taken for
        stuck: a false alarm would send one more job to a share that is already slow, and on a
        slow share every job would be one. A share that stopped answering holds a call for tens of
        seconds or for good; a job waiting behind stuck ones then starts after these few seconds. */
    static constexpr int stuckAfterMs = 5000;

    /** How long since job, while a worker runs it, last moved (started or called jobIsMoving), in
        milliseconds; while it waits to start, how long since it was queued (so a job held back
        behind a full cap for long looks as still as a stuck one, and its box offers to stop
        waiting); 0 once it has ended, and for a job the pool does not know. [any thread; takes the
        pool's lock briefly] */
    int getMillisecondsSinceMoved(const juce::ThreadPoolJob* job) const;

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
