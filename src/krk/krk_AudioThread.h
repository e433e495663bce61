#pragma once

#include <JuceHeader.h>

namespace krk
{

/** Tells the audio thread from the others, from the calling thread's own state.

    A thread is the audio thread while it runs a block: the processor opens a Block around every
    block. Only then does nothing it does wait: a change that needs a lock another thread holds is
    left for a later block, notifications go into fixed storage, nothing is posted. The same
    thread outside a block is a host thread like any other: hosts save and restore states, and
    render offline, on threads that also run blocks, and a state saved or restored there hands on
    first, waiting if it must, every change still waiting before it.

    One call outside a block counts as part of the block to come (HostCall): a parameter value a
    host sets on a thread that has run blocks, since a VST3 host sets them there just before the
    block, or without any block when it only flushes them.

    The message thread is never the audio thread, not even while it runs a block (tests and some
    hosts' offline renders run blocks there). The first block on a thread asks JUCE once whether
    it is the message thread; after that the audio thread never asks JUCE, whose answer is read
    under a mutex that any thread asking the same question may hold.
*/
class AudioThread
{
public:
    /** Marks the calling thread as the audio thread while the block runs, unless it is the
        message thread. */
    class Block
    {
    public:
        Block() noexcept : counted(begin()) {}

        ~Block()
        {
            if (counted)
                --state().depth;
        }

    private:
        const bool counted;

        JUCE_DECLARE_NON_COPYABLE(Block)
    };

    /** Marks a host's call as part of the block to come when the calling thread has run blocks
        before (see the class description); elsewhere it changes nothing. */
    class HostCall
    {
    public:
        HostCall() noexcept : counted(state().role == Role::audio)
        {
            if (counted)
                ++state().depth;
        }

        ~HostCall()
        {
            if (counted)
                --state().depth;
        }

    private:
        const bool counted;

        JUCE_DECLARE_NON_COPYABLE(HostCall)
    };

    /** Marks the calling thread as the audio thread from now on, for a thread that does nothing
        but play audio (the stand-ins for a host's audio thread in tests and benchmarks). */
    static void enter() noexcept
    {
        if (begin())
            state().forGood = true;
    }

    /** Whether the calling thread runs blocks: it is inside one now or has run one before, so
        that the time between two of its blocks belongs to the audio too. Takes no lock. */
    static bool runsBlocks() noexcept { return state().role == Role::audio; }

    /** Whether the calling thread is the audio thread now: inside a block, or a host's call that
        counts as part of one. Takes no lock. */
    static bool isCurrent() noexcept
    {
        const auto& s = state();
        return s.depth > 0 || s.forGood;
    }

private:
    enum class Role : unsigned char
    {
        unknown,
        audio,
        message
    };

    // Plain data, set up without registering anything to destroy at the thread's end.
    struct State
    {
        Role role = Role::unknown;
        bool forGood = false;
        int depth = 0;
    };

    static State& state() noexcept
    {
        thread_local State s;
        return s;
    }

    /** Enters a block on the calling thread; returns whether it counts as the audio thread's. */
    static bool begin() noexcept
    {
        auto& s = state();

        if (s.role == Role::unknown)
            s.role = juce::MessageManager::existsAndIsCurrentThread() ? Role::message : Role::audio;

        if (s.role != Role::audio)
            return false;

        ++s.depth;
        return true;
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
