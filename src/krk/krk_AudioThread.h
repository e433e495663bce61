#pragma once

#include <JuceHeader.h>

#include <atomic>

namespace krk
{

/** Tells the thread that runs audio blocks from the others, from that thread's own state.

    The audio thread must never ask JUCE whether it is the message thread: the answer is read
    under a mutex that any thread asking the same question may hold. Instead, the processor calls
    enter() at the start of every block. The first call on a thread asks JUCE once, because tests
    and some hosts' offline renders run blocks on the message thread, which stays the message
    thread; any other thread that has run a block counts as an audio thread from then on. Host
    calls that a host makes on its audio thread outside a block (a VST3 host sets parameters there
    just before the block) are then recognised too.
*/
class AudioThread
{
public:
    /** Marks the calling thread as the audio thread, unless it is the message thread, and
        tells the shared poller (PolledUpdater) that audio runs. */
    static void enter() noexcept
    {
        auto& r = role();

        if (r == Role::unknown)
            r = juce::MessageManager::existsAndIsCurrentThread() ? Role::message : Role::audio;

        // Stored only while down, so that the blocks of many instances do not keep taking the
        // flag's cache line from one another.
        if (!blockEntered.load(std::memory_order_relaxed))
            blockEntered.store(true, std::memory_order_relaxed);
    }

    /** Whether the calling thread has run a block and is not the message thread. Takes no lock. */
    static bool isCurrent() noexcept { return role() == Role::audio; }

    /** Whether any thread has entered a block since the last call; for the shared poller. */
    static bool anyBlockSinceLastAsked() noexcept
    {
        return blockEntered.exchange(false, std::memory_order_relaxed);
    }

private:
    enum class Role : unsigned char
    {
        unknown,
        audio,
        message
    };

    static Role& role() noexcept
    {
        thread_local Role r = Role::unknown;
        return r;
    }

    inline static std::atomic<bool> blockEntered{false};

    AudioThread() = delete;
};

/** Whether the calling thread is the message thread; on the audio thread the answer is no,
    without asking JUCE (see AudioThread). */
inline bool isMessageThread() noexcept
{
    return !AudioThread::isCurrent() && juce::MessageManager::existsAndIsCurrentThread();
}

} // namespace krk
