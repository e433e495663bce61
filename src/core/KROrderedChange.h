#pragma once

#include <JuceHeader.h>

class KRManager;

/** One change on the calling thread, holding the lock it makes the change under.

    The outermost change on a thread outside a block (see krk::AudioThread) takes its lock only
    once no change older than it waits: holding the lock, it hands the engine every change still
    waiting (KRManager::settleWaitingChanges), so that none of them lands on top of it, and when a
    change is being published just then it lets the lock go, waits for the publication and takes
    the lock again. So no thread waits for a publication while it holds a lock, and the change
    counts from the moment it holds its lock. A change inside it, or made while the thread holds
    KRManager::ChangeLocks, settles nothing: the change it is part of settled already. The audio
    thread settles nothing here either; it hands waiting changes on itself, in order, before it
    changes anything. [any thread] */
class KROrderedChange
{
public:
    /** Takes lock, waiting for it, for the change's life. */
    KROrderedChange(KRManager& manager, const juce::CriticalSection& lock);

    /** A change under a lock the caller got by trying and holds already (the gate's cycle end):
        it settles nothing, and nothing made inside it does. */
    KROrderedChange() noexcept { ++depth(); }

    ~KROrderedChange()
    {
        --depth();

        if (lock != nullptr)
            lock->exit();
    }

    /** Whether the calling thread is inside a change. */
    static bool isInside() noexcept { return depth() > 0; }

private:
    friend class KRManager;

    /** How many changes the calling thread is inside: these and KRManager::ChangeLocks. */
    static int& depth() noexcept
    {
        thread_local int d = 0;
        return d;
    }

    const juce::CriticalSection* lock = nullptr;

    JUCE_DECLARE_NON_COPYABLE(KROrderedChange)
};
