#pragma once

#include <functional>
#include <vector>

namespace krk
{

/** Holds back the notifications and host pushes that the message thread raises while it holds a
    lock, so that no listener, and no host, runs under that lock.

    Create one before taking the lock: the lock is released first when the scope ends, and then
    the outermost scope of the thread runs what was held back, in the order it was raised. A
    listener that raises more while they run gets them delivered at once, or held by a scope it
    opens itself.

    On any other thread nothing is held: notifications raised there are queued for the message
    thread anyway, and host pushes are posted to it.
*/
class DeferredNotifications
{
public:
    DeferredNotifications() noexcept { ++state().depth; }

    ~DeferredNotifications()
    {
        auto& s = state();

        if (--s.depth > 0 || !s.anyHeld)
            return;

        // A held call may open and close a scope of its own, which then delivers its own calls
        // before the rest of this batch; anything raised outside such a scope runs at once.
        auto& held = heldCalls();

        while (!held.empty())
        {
            auto batch = std::move(held);
            held.clear();

            for (auto& call : batch)
                call();
        }

        s.anyHeld = false;
    }

    /** True while a scope is open on the calling thread. */
    static bool isHolding() noexcept { return state().depth > 0; }

    /** Keeps a call for the end of the outermost open scope of the calling thread. */
    static void hold(std::function<void()> call)
    {
        state().anyHeld = true;
        heldCalls().push_back(std::move(call));
    }

private:
    // Plain data, which a thread sets up without registering anything to destroy at its end: the
    // audio thread opens scopes too (through the setters), and must not allocate for them.
    struct State
    {
        int depth = 0;
        bool anyHeld = false;
    };

    static State& state() noexcept
    {
        thread_local State s;
        return s;
    }

    /** Only threads that hold calls (the message thread) ever create this. */
    static std::vector<std::function<void()>>& heldCalls()
    {
        thread_local std::vector<std::function<void()>> held;
        return held;
    }

    DeferredNotifications(const DeferredNotifications&) = delete;
    DeferredNotifications& operator=(const DeferredNotifications&) = delete;
};

} // namespace krk
