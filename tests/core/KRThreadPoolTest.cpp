// The pool the instances share, alone: jobs stuck in a read that never returns (a share that
// stopped answering) hold back no other job, the threads grow only by the stuck jobs, at most the
// cap of jobs run at once, and the pool has no thread once its jobs are done. A job here is
// stuck when it waits without telling the pool it moves (KRThreadPool::jobIsMoving), as an
// import does in its read, and moving when it tells it every millisecond or so, as an import or
// export does between files and chunks of a copy.

#include "core/KRThreadPool.h"
#include "core/KRXmlFile.h"
#include "support/KRStalledShare.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
/** Waits without moving until released, as a job in a read that does not return. */
struct StuckJobs
{
    ~StuckJobs() { release(); }

    void addTo(KRThreadPool& pool, int n)
    {
        for (int i = 0; i < n; ++i)
            pool.addJob(
                [state = state]
                {
                    ++state->reading;
                    state->released.wait(-1);
                    ++state->returned;
                });
    }

    void release() { state->released.signal(); }

    struct State
    {
        juce::WaitableEvent released{true};
        std::atomic<int> reading{0}, returned{0};
    };

    const std::shared_ptr<State> state = std::make_shared<State>();
};

/** Move until told to stop, as an export copying a large file chunk by chunk; or, added as
    still, first wait without moving until answered, as a read on a share that answers late. */
struct MovingJobs
{
    ~MovingJobs()
    {
        answer();
        stop();
    }

    void addTo(KRThreadPool& pool, int n, bool still = false)
    {
        for (int i = 0; i < n; ++i)
            pool.addJob(
                [state = state, still]
                {
                    ++state->started;

                    if (still)
                        state->answered.wait(-1);

                    KRThreadPool::jobIsMoving();
                    ++state->moving;

                    while (!state->stopped.wait(1))
                        KRThreadPool::jobIsMoving();

                    --state->moving;
                });
    }

    void answer() { state->answered.signal(); }
    void stop() { state->stopped.signal(); }

    struct State
    {
        juce::WaitableEvent answered{true}, stopped{true};
        std::atomic<int> started{0}, moving{0};
    };

    const std::shared_ptr<State> state = std::make_shared<State>();
};

/** Waits still until told to move, then until told to end; owned by the test. */
struct StillJob : juce::ThreadPoolJob
{
    StillJob() : juce::ThreadPoolJob("still") {}

    JobStatus runJob() override
    {
        started.signal();
        moveNow.wait(-1);
        KRThreadPool::jobIsMoving();
        moved.signal();
        endNow.wait(-1);
        return jobHasFinished;
    }

    /** Lets it run to its end, so that its pool can go before it. */
    void letGo()
    {
        moveNow.signal();
        endNow.signal();
    }

    juce::WaitableEvent started{true}, moveNow{true}, moved{true}, endNow{true};
};

/** Counts how many of them, with whatever else the test counts in active, run at once. */
struct QuickJobs
{
    void addTo(KRThreadPool& pool, int n, std::shared_ptr<std::atomic<int>> active)
    {
        for (int i = 0; i < n; ++i)
            pool.addJob(
                [state = state, active]
                {
                    ++state->started;
                    const auto now = ++*active;
                    auto most = state->mostAtOnce.load();
                    while (now > most && !state->mostAtOnce.compare_exchange_weak(most, now))
                        continue;

                    for (int k = 0; k < 3; ++k)
                    {
                        KRThreadPool::jobIsMoving();
                        juce::Thread::sleep(2);
                    }

                    --*active;
                    ++state->finished;
                });
    }

    struct State
    {
        std::atomic<int> started{0}, finished{0}, mostAtOnce{0};
    };

    const std::shared_ptr<State> state = std::make_shared<State>();
};

/** Looks at the pool's thread count all the time, and keeps the most it saw. */
class ThreadCountWatch
{
public:
    explicit ThreadCountWatch(KRThreadPool& p)
        : pool(p), thread(
                       [this]
                       {
                           while (!done)
                           {
                               const auto now = pool.getNumThreads();
                               most = std::max(most.load(), now);
                               std::this_thread::sleep_for(std::chrono::microseconds(200));
                           }
                       })
    {
    }

    ~ThreadCountWatch() { stop(); }

    /** The most threads seen since the last call, which starts a new spell. */
    int takeMost() { return most.exchange(pool.getNumThreads()); }

    void stop()
    {
        done = true;
        if (thread.joinable())
            thread.join();
    }

private:
    KRThreadPool& pool;
    std::atomic<bool> done{false};
    std::atomic<int> most{0};
    std::thread thread;
};
} // namespace

TEST(KRThreadPoolThreads, MoreJobsStuckThanThePoolRunsAtOnceHoldBackNoOtherJob)
{
    KRThreadPool pool;
    const auto cap = KRThreadPool::getMaxRunningJobs();
    const auto numStuck = cap + 2;
    StuckJobs stuck;
    ThreadCountWatch watch(pool);

    // Each stuck job beyond the cap starts once those before it have been still for a while.
    stuck.addTo(pool, numStuck);
    ASSERT_TRUE(KRWait::until([&] { return stuck.state->reading == numStuck; }))
        << stuck.state->reading << " of " << numStuck << " reached their read";

    // A job that comes later runs at once, beside them.
    const auto ran = std::make_shared<std::atomic<bool>>(false);
    pool.addJob([ran] { *ran = true; });
    EXPECT_TRUE(KRWait::until([&ran] { return ran->load(); })) << "the job waited for the stuck ones";
    EXPECT_EQ(stuck.state->returned, 0) << "the stuck jobs were still stuck";
    EXPECT_LE(watch.takeMost(), cap + numStuck + 1);

    stuck.release();
    EXPECT_TRUE(KRWait::until([&] { return pool.getNumJobs() == 0 && pool.getNumThreads() == 0; }))
        << pool.getNumJobs() << " jobs, " << pool.getNumThreads() << " threads left";
    EXPECT_EQ(stuck.state->returned, numStuck);
}

TEST(KRThreadPoolThreads, ThreadsGrowOnlyByTheStuckJobsAndAllEndOnceTheJobsAreDone)
{
    KRThreadPool pool;
    const auto cap = KRThreadPool::getMaxRunningJobs();
    const auto numStuck = cap + 1;
    StuckJobs stuck;
    MovingJobs moving;
    ThreadCountWatch watch(pool);

    stuck.addTo(pool, numStuck);
    ASSERT_TRUE(KRWait::until([&] { return stuck.state->reading == numStuck; }));

    // With one job moving beside the stuck ones and none waiting: a thread each, and no more once
    // the thread that started the last one has ended.
    moving.addTo(pool, 1);
    ASSERT_TRUE(KRWait::until([&] { return moving.state->moving == 1; }));
    EXPECT_TRUE(KRWait::until([&] { return pool.getNumThreads() == numStuck + 1; }))
        << pool.getNumThreads() << " threads";
    EXPECT_LE(watch.takeMost(), cap + numStuck + 1);

    // The cap full of moving jobs and more waiting: a thread for each job that runs or is stuck,
    // and one standing by for the moment a running one might turn stuck.
    moving.addTo(pool, cap - 1);
    QuickJobs waiting;
    const auto active = std::make_shared<std::atomic<int>>(0);
    waiting.addTo(pool, 3, active);
    ASSERT_TRUE(KRWait::until([&] { return moving.state->moving == cap; }));
    EXPECT_TRUE(KRWait::until([&] { return pool.getNumThreads() == cap + numStuck + 1; }))
        << pool.getNumThreads() << " threads";
    EXPECT_EQ(waiting.state->started, 0) << "a job started while the cap was full of moving jobs";
    EXPECT_LE(watch.takeMost(), cap + numStuck + 1);

    // The moving jobs end, the waiting ones run: the standby goes as soon as none waits.
    moving.stop();
    ASSERT_TRUE(KRWait::until([&] { return waiting.state->finished == 3; }));
    EXPECT_TRUE(KRWait::until([&] { return pool.getNumThreads() == numStuck; }))
        << pool.getNumThreads() << " threads";
    EXPECT_LE(watch.takeMost(), cap + numStuck + 1);

    // Once the stuck jobs return, no thread is left.
    stuck.release();
    EXPECT_TRUE(KRWait::until([&] { return pool.getNumJobs() == 0 && pool.getNumThreads() == 0; }))
        << pool.getNumJobs() << " jobs, " << pool.getNumThreads() << " threads left";
    EXPECT_LE(watch.takeMost(), cap + numStuck + 1);
}

TEST(KRThreadPoolThreads, NoMoreThanTheCapOfJobsRunAtOnce)
{
    KRThreadPool pool;
    const auto cap = KRThreadPool::getMaxRunningJobs();
    constexpr int numJobs = 40;
    QuickJobs quick;
    const auto active = std::make_shared<std::atomic<int>>(0);

    quick.addTo(pool, numJobs, active);
    ASSERT_TRUE(KRWait::until([&] { return quick.state->finished == numJobs; }));
    EXPECT_LE(quick.state->mostAtOnce, cap);
    EXPECT_GE(quick.state->mostAtOnce, 1);
    EXPECT_TRUE(KRWait::until([&] { return pool.getNumJobs() == 0 && pool.getNumThreads() == 0; }));
}

TEST(KRThreadPoolThreads, AStuckJobThatMovesAgainCountsAgainstTheCapAgain)
{
    KRThreadPool pool;
    const auto cap = KRThreadPool::getMaxRunningJobs();

    // Jobs as still as stuck ones for a while; as many moving jobs start beside them.
    MovingJobs slow;
    slow.addTo(pool, cap, true);
    ASSERT_TRUE(KRWait::until([&] { return slow.state->started == cap; }));

    MovingJobs moving;
    moving.addTo(pool, cap);
    ASSERT_TRUE(KRWait::until([&] { return moving.state->moving == cap; }));

    // Once the share answers, all of them move: twice the cap runs, and the jobs that come wait
    // until fewer than the cap run. (Quiet for half as long again as a still job takes to count
    // as stuck: the standby looks more often than that.)
    slow.answer();
    ASSERT_TRUE(KRWait::until([&] { return slow.state->moving == cap; }));

    QuickJobs later;
    const auto active = std::make_shared<std::atomic<int>>(0);
    later.addTo(pool, cap + 2, active);
    KRWait::quietFor(3 * KRThreadPool::stuckAfterMs / 2);
    EXPECT_EQ(later.state->started, 0) << "a job started while twice the cap ran";

    slow.stop();
    moving.stop();
    ASSERT_TRUE(KRWait::until([&] { return later.state->finished == cap + 2; }));
    EXPECT_LE(later.state->mostAtOnce, cap);
    EXPECT_TRUE(KRWait::until([&] { return pool.getNumJobs() == 0 && pool.getNumThreads() == 0; }));
}

TEST(KRThreadPoolThreads, JobsAskedToStopFreeTheirPlacesAtOnceAndAreNotWaitedForAgain)
{
    KRThreadPool pool;
    const auto cap = KRThreadPool::getMaxRunningJobs();
    ThreadCountWatch watch(pool);

    // The cap full of jobs that move but never look whether to stop: none of them would ever
    // count as stuck.
    MovingJobs deaf;
    deaf.addTo(pool, cap);
    ASSERT_TRUE(KRWait::until([&] { return deaf.state->moving == cap; }));

    // Asked to stop, as a user who stopped waiting asks them, and let go: jobs that come later
    // start at once beside them, as many as the cap.
    EXPECT_FALSE(pool.removeAllJobs(true, 0));
    QuickJobs later;
    const auto active = std::make_shared<std::atomic<int>>(0);
    later.addTo(pool, 2 * cap, active);
    EXPECT_TRUE(KRWait::until([&] { return later.state->finished == 2 * cap; }))
        << later.state->started << " of " << 2 * cap << " started while the stopped jobs ran";
    EXPECT_LE(later.state->mostAtOnce, cap);
    EXPECT_EQ(deaf.state->moving, cap);

    // Going, an instance waits for none of them again: they were let go when they were asked.
    EXPECT_TRUE(pool.removeAllJobs(true, KRWait::defaultCapMs)) << "it waited for the jobs asked before";
    EXPECT_EQ(pool.getNumJobs(), cap);
    EXPECT_LE(watch.takeMost(), 2 * cap + 1) << "the stopped, the running and the standby";

    deaf.stop();
    EXPECT_TRUE(KRWait::until([&] { return pool.getNumJobs() == 0 && pool.getNumThreads() == 0; }))
        << pool.getNumJobs() << " jobs, " << pool.getNumThreads() << " threads left";
}

TEST(KRThreadPoolThreads, TellsHowLongSinceAJobLastMovedOrWasQueued)
{
    const auto cap = KRThreadPool::getMaxRunningJobs();
    StillJob job, unknown;
    KRThreadPool pool;
    MovingJobs moving;

    struct LetGo
    {
        ~LetGo() { job.letGo(); }
        StillJob& job;
    } const letGoAtTheEnd{job};

    // Waiting behind the cap full of moving jobs: the time since it was queued, as still as a
    // stuck job to whoever waits for it. Never added: nothing.
    moving.addTo(pool, cap);
    ASSERT_TRUE(KRWait::until([&] { return moving.state->moving == cap; }));
    const auto queued = juce::Time::getMillisecondCounterHiRes();
    pool.addJob(&job, false);
    EXPECT_TRUE(KRWait::until([&] { return pool.getMillisecondsSinceMoved(&job) >= 200; }))
        << "a job waiting for a place looks as if it had just moved";
    // Each reading is taken before the time it is held to, so a pause between them cannot fail it.
    const auto sinceQueued = pool.getMillisecondsSinceMoved(&job);
    EXPECT_LE(sinceQueued, juce::Time::getMillisecondCounterHiRes() - queued + 1);
    EXPECT_EQ(pool.getMillisecondsSinceMoved(&unknown), 0);
    EXPECT_FALSE(job.started.wait(0));

    // Running still, the time since it started; once it moves, the time since then.
    const auto beforeStart = juce::Time::getMillisecondCounterHiRes();
    moving.stop();
    ASSERT_TRUE(job.started.wait(KRWait::defaultCapMs));
    const auto sinceStarted = pool.getMillisecondsSinceMoved(&job);
    EXPECT_LE(sinceStarted, juce::Time::getMillisecondCounterHiRes() - beforeStart + 1)
        << "started, it counts from its start";
    EXPECT_TRUE(KRWait::until([&] { return pool.getMillisecondsSinceMoved(&job) >= 200; }));

    const auto beforeMove = juce::Time::getMillisecondCounterHiRes();
    job.moveNow.signal();
    ASSERT_TRUE(job.moved.wait(KRWait::defaultCapMs));
    const auto sinceMovedLast = pool.getMillisecondsSinceMoved(&job);
    EXPECT_LE(sinceMovedLast, juce::Time::getMillisecondCounterHiRes() - beforeMove + 1);

    // Ended: nothing.
    job.endNow.signal();
    ASSERT_TRUE(KRWait::until([&] { return pool.getNumJobs() == 0; }));
    EXPECT_EQ(pool.getMillisecondsSinceMoved(&job), 0);
}

namespace
{
/** A job that moves until asked to stop, and then does what it is told; or one still from its
    start, as one stuck in a read. It ends once released, if not before; owned by the test. */
struct AskedJob : juce::ThreadPoolJob
{
    enum class Then
    {
        isStuckFromTheStart,
        goesStill, // as a job that, asked, makes a call that hangs
        movesOn,   // as a job that moves and looks whether to stop only later
        ends
    };

    explicit AskedJob(Then t) : juce::ThreadPoolJob("asked"), then(t) {}

    JobStatus runJob() override
    {
        started.signal();

        if (then != Then::isStuckFromTheStart)
            while (!shouldExit())
                moveFor(1);

        if (then == Then::movesOn)
            while (!released.wait(0))
                moveFor(1);
        else if (then != Then::ends)
            released.wait(-1);

        return jobHasFinished;
    }

    static void moveFor(int ms)
    {
        KRThreadPool::jobIsMoving();
        juce::Thread::sleep(ms);
    }

    const Then then;
    juce::WaitableEvent started{true}, released{true};
};
} // namespace

/** removeAllJobs, told how long a job may be still before waiting for it cannot help, waits for
    a job that moves (for the whole time when it goes on moving), and not for one still for that
    long, as the call begins or while it waits. */
TEST(KRThreadPoolThreads, RemovingJobsWaitsForThoseThatMoveAndNotForThoseStillForLong)
{
    constexpr int stillMs = 300;
    struct Case
    {
        const char* name;
        AskedJob::Then then;
        int timeOutMs;
        bool allDone; // what removeAllJobs says
        bool ended;   // whether the job has ended by then
    };
    const Case cases[] = {
        // A fault would wait until the time is up, and say false.
        {"still from the start", AskedJob::Then::isStuckFromTheStart, KRWait::defaultCapMs, true, false},
        {"goes still once asked", AskedJob::Then::goesStill, KRWait::defaultCapMs, true, false},
        {"ends once asked", AskedJob::Then::ends, KRWait::defaultCapMs, true, true},
        // Waited for all the time given, still running then.
        {"moves on", AskedJob::Then::movesOn, 2 * stillMs, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AskedJob job(c.then);
        KRThreadPool pool;

        pool.addJob(&job, false);
        ASSERT_TRUE(job.started.wait(KRWait::defaultCapMs));

        if (c.then == AskedJob::Then::isStuckFromTheStart)
            ASSERT_TRUE(KRWait::until([&] { return pool.getMillisecondsSinceMoved(&job) >= stillMs; }));

        EXPECT_EQ(pool.removeAllJobs(true, c.timeOutMs, nullptr, stillMs), c.allDone);
        EXPECT_EQ(pool.getNumJobs(), c.ended ? 0 : 1);

        job.released.signal();
        ASSERT_TRUE(KRWait::until([&] { return pool.getNumJobs() == 0; }));
    }
}

namespace
{
/** Reads a file as an import checks one (KRXmlFile::read); owned by the test. */
struct CheckingJob : juce::ThreadPoolJob
{
    explicit CheckingJob(juce::File f) : juce::ThreadPoolJob("check"), file(std::move(f)) {}

    JobStatus runJob() override
    {
        KRXmlFile::read(file);
        return jobHasFinished;
    }

    const juce::File file;
};
} // namespace

TEST(KRThreadPoolThreads, AJobMovesAtEveryReadOfAFileItChecks)
{
    // A file of several reads on a share that holds each read until let go: once the first read
    // returns, the job has moved, though it is still in the check, held in its next read.
    juce::String whyNot;
    if (!KRStalledShare::isAvailable(whyNot))
        GTEST_SKIP() << whyNot;

    KRStalledShare share;
    ASSERT_TRUE(share.isMounted()) << share.getError();
    ASSERT_TRUE(share.getBackingFolder()
                    .getChildFile("Large.osnl")
                    .replaceWithText("<KROstinelTag><!--" + juce::String::repeatedString("x", 200 * 1024) +
                                     "--></KROstinelTag>"));

    CheckingJob job(share.getMountFolder().getChildFile("Large.osnl"));
    KRThreadPool pool;
    const KRStalledShare::ScopedRelease releaseOnExit(share);

    share.stall(KRStalledShare::Call::read);
    pool.addJob(&job, false);
    ASSERT_TRUE(share.waitUntilStalled(1));
    ASSERT_TRUE(KRWait::until([&] { return pool.getMillisecondsSinceMoved(&job) >= 500; }));

    const auto letGo = juce::Time::getMillisecondCounterHiRes();
    share.releaseHeld(KRStalledShare::Call::read);
    EXPECT_TRUE(KRWait::until(
        [&]
        { return pool.getMillisecondsSinceMoved(&job) <= juce::Time::getMillisecondCounterHiRes() - letGo; }))
        << "the job has not moved since its first read returned";
    EXPECT_EQ(pool.getNumJobs(), 1) << "the check ended with its first read";

    share.release();
    EXPECT_TRUE(KRWait::until([&] { return pool.getNumJobs() == 0; }));
}
