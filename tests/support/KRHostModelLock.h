#pragma once

#include "support/KRWait.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

/** A host's own lock (its model lock), which its answers to the instance wait for.

    A host thread holds it while it works; an answer waits until it is free, or gives up after
    KRWait's cap so that a test whose instance waits for the answer ends rather than hangs. The
    wait tries the lock in a loop: ThreadSanitizer does not follow a timed lock. */
struct KRHostModelLock
{
    std::mutex mutex;
    std::atomic<bool> waiting{false}, gaveUp{false};

    /** Waits for the lock and lets it go again. [any thread] */
    void passThrough()
    {
        waiting = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(KRWait::defaultCapMs);
        auto taken = mutex.try_lock();

        while (!taken && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            taken = mutex.try_lock();
        }

        if (taken)
            mutex.unlock();
        else
            gaveUp = true;

        waiting = false;
    }
};
