#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace krk
{

/** Whether two callables of type Callable, at a and b, do exactly the same when called. Only a
    callable whose bytes tell everything about it can be recognised (one that captures nothing,
    or pointers, integers, enums or bools without padding between them); for any other the answer
    is no. */
template <typename Callable> bool haveSameCapture(const void* a, const void* b) noexcept
{
    if constexpr (std::is_empty_v<Callable>) // captures nothing: its one byte is padding
        return true;
    else if constexpr (std::has_unique_object_representations_v<Callable>)
        return std::memcmp(a, b, sizeof(Callable)) == 0;
    else
        return false;
}

/** A callable taking Args that keeps what it wraps inside itself, never on the heap.

    Queues that the audio thread fills hold these, so raising a notification there allocates
    nothing once the queue's own storage has grown. A callable bigger than `capacity` bytes does
    not compile.
*/
template <std::size_t capacity, typename... Args> class InlineCall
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

    void operator()(Args... args)
    {
        if (operations != nullptr)
            operations->call(&storage, args...);
    }

    explicit operator bool() const noexcept { return operations != nullptr; }

    /** True when both hold the same kind of callable with the same captured values, so that
        calling one does exactly what calling the other does (see haveSameCapture). */
    bool isSameCallAs(const InlineCall& other) const noexcept
    {
        return operations != nullptr && operations == other.operations &&
               operations->sameBytes(&storage, &other.storage);
    }

private:
    struct Operations
    {
        void (*call)(void*, Args...);
        void (*moveTo)(void* from, void* to);
        void (*destroy)(void*);
        bool (*sameBytes)(const void*, const void*);
    };

    template <typename Stored>
    static constexpr Operations operationsFor{
        [](void* p, Args... args) { (*static_cast<Stored*>(p))(args...); },
        [](void* from, void* to) { new (to) Stored(std::move(*static_cast<Stored*>(from))); },
        [](void* p) { static_cast<Stored*>(p)->~Stored(); }, &haveSameCapture<Stored>};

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
