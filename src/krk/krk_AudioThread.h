#pragma once

#include <JuceHeader.h>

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
    /** Marks the calling thread as the audio thread, unless it is the message thread. */
    static void enter() noexcept
    {
        auto& r = role();

        if (r == Role::unknown)
            r = juce::MessageManager::existsAndIsCurrentThread() ? Role::message : Role::audio;
    }

    /** Whether the calling thread has run a block and is not the message thread. Takes no lock. */
    static bool isCurrent() noexcept { return role() == Role::audio; }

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

    AudioThread() = delete;
};

/** Whether the calling thread is the message thread; on the audio thread the answer is no,
    without asking JUCE (see AudioThread). */
inline bool isMessageThread() noexcept
{
    return !AudioThread::isCurrent() && juce::MessageManager::existsAndIsCurrentThread();
}

} // namespace krk
