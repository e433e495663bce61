#pragma once

#include <JuceHeader.h>

#include <thread>

/** Holds one lock on a thread of its own, from construction until told to let go. */
class KRLockHolder
{
public:
    explicit KRLockHolder(const juce::CriticalSection& lock)
        : thread(
              [this, &lock]
              {
                  const juce::ScopedLock sl(lock);
                  held.signal();
                  release.wait();
              })
    {
        held.wait();
    }

    ~KRLockHolder() { letGo(); }

    void letGo()
    {
        release.signal();
        if (thread.joinable())
            thread.join();
    }

private:
    juce::WaitableEvent held, release;
    std::thread thread;
};
