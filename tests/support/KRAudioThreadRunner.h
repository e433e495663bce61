#pragma once

#include "core/KRProcessor.h"
#include "krk/krk_AudioThread.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

/** A thread that plays a host's audio thread: it runs the jobs it is given one at a time, and it
    has run a block before the first of them, as a host's audio thread has, so that the instance
    knows it for what it is. A job runs between blocks, where the thread is the audio thread only
    for a host's parameter value (krk::AudioThread), or inside one (runInBlock). */
class KRAudioThreadRunner
{
public:
    explicit KRAudioThreadRunner(KRProcessor& p, int length = 64) : processor(p), blockLength(length)
    {
        thread = std::thread([this] { loop(); });
        block();
    }

    ~KRAudioThreadRunner()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    /** Runs f on the audio thread; false when it did not finish within guardMs (it then went on
        waiting for something another thread holds, which the audio thread must never do). */
    bool run(std::function<void()> f, int guardMs = 20000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        job = std::move(f);
        ++posted;
        wake.notify_all();
        return wake.wait_for(lock, std::chrono::milliseconds(guardMs), [this] { return finished == posted; });
    }

    /** Runs f on the audio thread as part of a block, as what the processor's block calls. */
    bool runInBlock(std::function<void()> f, int guardMs = 20000)
    {
        return run(
            [f = std::move(f)]
            {
                const krk::AudioThread::Block block;
                f();
            },
            guardMs);
    }

    /** One block as a host runs it: under the callback lock, with the given MIDI. */
    bool block(const juce::MidiBuffer& incoming = {})
    {
        return run(
            [this, incoming]
            {
                juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels(), blockLength);
                buffer.clear();
                auto midi = incoming;
                const juce::ScopedLock sl(processor.getCallbackLock());
                processor.processBlock(buffer, midi);
            });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(mutex);

        for (;;)
        {
            wake.wait(lock, [this] { return quit || finished != posted; });

            if (finished != posted)
            {
                auto f = std::move(job);
                lock.unlock();
                f();
                lock.lock();
                finished = posted;
                wake.notify_all();
                continue;
            }

            if (quit)
                return;
        }
    }

    KRProcessor& processor;
    const int blockLength;
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> job;
    int posted = 0, finished = 0;
    bool quit = false;
    std::thread thread;
};
