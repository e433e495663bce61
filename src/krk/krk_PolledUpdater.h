#pragma once

#include <JuceHeader.h>

#include <atomic>

namespace krk
{

/** An asynchronous update, like juce::AsyncUpdater, that the audio thread may trigger and whose
    owner may go on any thread.

    juce::AsyncUpdater posts a message, which takes the message queue's lock, may grow the queue
    and writes to a pipe: none of that may happen on the audio thread. Triggered there, this one
    only sets two flags (its own and one for the whole process) and, when the shared poller
    sleeps, wakes it without waiting (see the poller in the source file). The poller, a thread of
    its own, then posts once for the message thread to run the updates, and gathers what the audio
    thread raises in the next pollIntervalMs (5 ms) into the walk after. So while audio raises
    something, updates come within a few milliseconds, and while nothing is raised the poller
    sleeps: nothing wakes, no timer included. Triggered on any other thread, an update posts a
    message of its own, and comes without the poller.

    handleUpdate runs on the message thread, once for any number of triggers before it. Once
    cancelUpdate returns no update runs or will run, whichever thread cancels: one under way on the
    message thread is waited for, unless it is calling out (see callOut). An owner with several
    updaters makes the others with the first one named (PolledUpdater(sameOwnerAs)): a call out it
    makes then counts against whichever of them is delivering, and against nobody else's. Cancelled
    on the message thread from inside its own update (a listener deleted the owner), it does not
    wait for itself; the update's caller then touches nothing of the updater, and an update that
    calls listeners more than once looks at presence() after each call. A derived class calls
    cancelUpdate() first thing in its destructor, before any member it updates goes; no lock is
    held around an update, and the poller's own lock never around a call, so an owner going on a
    host thread waits only for its own update.

    The poller lives until JUCE's shutdown deletes it, on whatever thread that shutdown runs (in a
    VST3 host, the one that releases the plug-in's last component): updaters come and go on any
    thread (an instance may be made on a host thread), and none of them takes the poller
    with it.
*/
class PolledUpdater
{
public:
    PolledUpdater();

    /** An updater of the same owner as sameOwnerAs (and of every other made with it): the owner's
        calls out count against the updates of all of them. sameOwnerAs may go first. */
    explicit PolledUpdater(const PolledUpdater* sameOwnerAs);

    virtual ~PolledUpdater();

    /** Asks for handleUpdate on the message thread. Never allocates, posts or waits on the audio
        thread. [any thread] */
    void triggerUpdate() noexcept;

    /** Asks for handleUpdate at the poller's next look, without posting, whatever the thread: for
        an update that only has to come round again a little later (the poller's pace). Never
        allocates or waits. [any thread] */
    void triggerUpdateAtPollersPace() noexcept;

    /** Drops a triggered update that has not run yet, waits for one under way on another thread,
        and stops every later one for good. [any thread] */
    void cancelUpdate();

    /** Runs a triggered update now, if one is waiting. [message thread] */
    void handleUpdateNowIfNeeded();

    /** Whether an update of any updater runs on this thread. [any thread] */
    static bool isDelivering() noexcept;

    /** Makes call, a call out of this updater's owner into code that may wait for the thread
        that ends the owner (a host that takes a lock of its own, which it holds while it ends the
        instance). The call counts against every update of the owner's updaters under way on this
        thread, and only those: while it runs, cancelUpdate on another thread does not wait for
        them. An update of another owner around it (one whose own call out into a host is
        answered by calling this owner) is not touched by it, and does not touch it.

        Returns false, without calling, when this updater or one of the updates it counts against
        has been cancelled, and false after the call when one of them was cancelled meanwhile: the
        caller then returns at once, touching nothing of the owner. So only a call after which the
        caller has nothing left to do but look at the answer may go out this way. With no update
        of the owner under way on this thread, it calls and returns whether this updater is still
        not cancelled. [message thread] */
    template <typename Call>
    bool callOut(Call&& call)
    {
        // Nothing of this updater is touched once the call is made: it may go meanwhile.
        CallingOut callingOut(*link);

        if (!callingOut.begin())
            return false;

        call();
        return callingOut.end();
    }

    /** How long the poller gathers what the audio thread raises into one walk, in milliseconds. */
    static constexpr int pollIntervalMs = 5;

protected:
    virtual void handleUpdate() = 0;

    class Link;

    /** Taken at the start of an update that calls out more than once (listeners, a host): after
        each call, stillThere() tells whether the updater was cancelled meanwhile, its owner
        deleted by what was called. Then the update returns at once, touching nothing of it. */
    class Presence
    {
    public:
        explicit Presence(Link& link) noexcept;
        ~Presence();

        /** [message thread, inside the update] */
        bool stillThere() const noexcept;

    private:
        juce::ReferenceCountedObjectPtr<Link> link;

        JUCE_DECLARE_NON_COPYABLE(Presence)
    };

    Presence presence() const noexcept;

private:
    class Poller;

    /** Counts a call out against the owner's updates under way on this thread, holding on to
        the updater's link (not the updater) while it runs. */
    class CallingOut
    {
    public:
        explicit CallingOut(Link& link) noexcept;
        ~CallingOut();

        /** False, and nothing counted, when the updater or an update counted against is gone. */
        bool begin();

        /** Ends the count; false when the updater or an update counted against went meanwhile. */
        bool end();

    private:
        const juce::ReferenceCountedObjectPtr<Link> link;

        JUCE_DECLARE_NON_COPYABLE(CallingOut)
    };

    const juce::ReferenceCountedObjectPtr<Link> link;

    JUCE_DECLARE_NON_COPYABLE(PolledUpdater)
};

} // namespace krk
