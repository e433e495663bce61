#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace krk
{

/** A fixed ring of calls that one thread at a time fills without ever waiting, and one thread
    empties: the audio thread's hand-over of notifications to the message thread.

    push() is wait-free: it writes the free place at the write index and then publishes that
    index; it never waits for the thread that empties the ring, and never allocates. A second
    thread that pushes while another is inside push() is turned away at once (Pushed::busy), so
    the ring has one writer at any time. pop() copies the oldest call out and only then frees its
    place, so the caller runs its own copy: a call that runs a modal loop, in which pop() is
    called again, leaves the ring in order.

    The ring is for notifications, which read their owner's state when they run. Once it is half
    full (the reader has fallen far behind), a call identical to one still waiting adds nothing
    and is dropped (Pushed::merged); so it fills up only with as many different calls as it has
    room for. Full, any other call is turned away (Pushed::full) for the caller to count.

    Call is trivially copyable (PlainCall): the writer compares waiting calls while the reader
    may be copying them, and both only read them.
*/
template <typename Call> class CallRing
{
public:
    static_assert(std::is_trivially_copyable_v<Call>, "the reader copies places the writer reads");

    /** capacity: a power of two. */
    explicit CallRing(std::uint32_t capacity) : slots(new Call[capacity]), mask(capacity - 1)
    {
        jassert(capacity >= 2 && (capacity & mask) == 0);
    }

    enum class Pushed
    {
        added,  ///< it waits at the end
        merged, ///< an identical call was already waiting
        busy,   ///< another thread was pushing: nothing was done
        full    ///< no room and nothing identical waiting: nothing was done
    };

    /** Adds a call unless an identical one waiting makes it pointless (see the class). Wait-free.
        [any thread, one at a time: another gets Pushed::busy] */
    Pushed push(const Call& call) noexcept
    {
        // Acquire: the previous writer's places and index are seen whole.
        if (writing.exchange(true, std::memory_order_acquire))
            return Pushed::busy;

        const auto result = pushAsTheWriter(call);
        writing.store(false, std::memory_order_release);
        return result;
    }

    /** Copies the oldest waiting call into `into` and frees its place; false when none waits.
        [the one reading thread] */
    bool pop(Call& into) noexcept
    {
        const auto r = read.load(std::memory_order_relaxed);

        if (r == write.load(std::memory_order_acquire))
            return false;

        into = slots[r & mask];
        read.store(r + 1, std::memory_order_release);

        // The writer decides to drop a repeat by seeing this call still waiting; this fence
        // pairs with the writer's, so that a call it saw waiting, run now, sees the state the
        // writer stored before dropping the repeat.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        return true;
    }

    /** How many calls wait. [the reading thread] */
    std::uint32_t getNumWaiting() const noexcept
    {
        return write.load(std::memory_order_acquire) - read.load(std::memory_order_relaxed);
    }

private:
    Pushed pushAsTheWriter(const Call& call) noexcept
    {
        const auto w = write.load(std::memory_order_relaxed);
        auto r = read.load(std::memory_order_acquire);
        const auto capacity = mask + 1;

        if (w - r >= capacity / 2)
        {
            // A repeat is dropped only if its copy has not been taken for running yet; the fence
            // pairs with the reader's (see pop).
            std::atomic_thread_fence(std::memory_order_seq_cst);
            r = read.load(std::memory_order_acquire);

            if (w - r >= capacity / 2)
            {
                if (anyIsTheSame(call, r, w))
                    return Pushed::merged;

                if (w - r == capacity)
                    return Pushed::full;
            }
        }

        slots[w & mask] = call;
        write.store(w + 1, std::memory_order_release);
        return Pushed::added;
    }

    bool anyIsTheSame(const Call& call, std::uint32_t r, std::uint32_t w) const noexcept
    {
        // From the newest back: a run of one call, or a few in turn, is found at once.
        for (auto i = w; i != r;)
            if (slots[--i & mask].isSameCallAs(call))
                return true;

        return false;
    }

    std::unique_ptr<Call[]> slots;
    const std::uint32_t mask;
    std::atomic<std::uint32_t> write{0}, read{0};
    std::atomic<bool> writing{false};

    CallRing(const CallRing&) = delete;
    CallRing& operator=(const CallRing&) = delete;
};

} // namespace krk
