#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace krk
{

/** A callable without arguments that keeps what it wraps inside itself, never on the heap.

    Queues that the audio thread fills hold these, so raising a notification there allocates
    nothing once the queue's own storage has grown. A callable bigger than `capacity` bytes does
    not compile.
*/
template <std::size_t capacity> class InlineCall
{
public:
    InlineCall() noexcept = default;

    template <typename Callable,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Callable>, InlineCall>>>
    explicit InlineCall(Callable&& callable)
    {
        using Stored = std::decay_t<Callable>;
        static_assert(sizeof(Stored) <= capacity, "the callable is too big to be stored inline");
        static_assert(alignof(Stored) <= alignof(std::max_align_t), "the callable is over-aligned");

        new (&storage) Stored(std::forward<Callable>(callable));
        operations = &operationsFor<Stored>;
    }

    InlineCall(InlineCall&& other) noexcept { takeFrom(other); }

    InlineCall& operator=(InlineCall&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            takeFrom(other);
        }
        return *this;
    }

    ~InlineCall() { reset(); }

    void operator()()
    {
        if (operations != nullptr)
            operations->call(&storage);
    }

    explicit operator bool() const noexcept { return operations != nullptr; }

private:
    struct Operations
    {
        void (*call)(void*);
        void (*moveTo)(void* from, void* to);
        void (*destroy)(void*);
    };

    template <typename Stored>
    static constexpr Operations operationsFor{[](void* p) { (*static_cast<Stored*>(p))(); },
                                              [](void* from, void* to)
                                              { new (to) Stored(std::move(*static_cast<Stored*>(from))); },
                                              [](void* p) { static_cast<Stored*>(p)->~Stored(); }};

    void takeFrom(InlineCall& other) noexcept
    {
        if (other.operations == nullptr)
            return;

        other.operations->moveTo(&other.storage, &storage);
        operations = other.operations;
        other.reset();
    }

    void reset() noexcept
    {
        if (operations != nullptr)
            operations->destroy(&storage);
        operations = nullptr;
    }

    std::aligned_storage_t<capacity, alignof(std::max_align_t)> storage;
    const Operations* operations = nullptr;

    InlineCall(const InlineCall&) = delete;
    InlineCall& operator=(const InlineCall&) = delete;
};

} // namespace krk
