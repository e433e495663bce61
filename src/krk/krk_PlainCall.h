#pragma once

#include "krk/krk_InlineCall.h"

#include <cstddef>
#include <new>
#include <type_traits>

namespace krk
{

/** A callable taking Args, kept inside itself as plain bytes, that copies like plain data.

    It holds only callables that are themselves trivially copyable (a lambda that captures
    pointers, numbers, enums or bools), so copying one copies its bytes and nothing else: a
    thread may copy one out of shared storage while another thread reads the same storage, and
    neither writes to it. The audio thread's notification ring (CallRing) holds these.
*/
template <std::size_t capacity, typename... Args> class PlainCall
{
public:
    /** Whether a callable of this type can be held. */
    template <typename Callable>
    static constexpr bool canHold = std::is_trivially_copyable_v<std::decay_t<Callable>> &&
                                    sizeof(std::decay_t<Callable>) <= capacity &&
                                    alignof(std::decay_t<Callable>) <= alignof(std::max_align_t);

    PlainCall() noexcept = default;

    template <typename Callable,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Callable>, PlainCall>>>
    explicit PlainCall(const Callable& callable) noexcept
    {
        using Stored = std::decay_t<Callable>;
        static_assert(canHold<Stored>, "only a small, trivially copyable callable fits");

        new (storage) Stored(callable);
        invoker = &invoke<Stored>;
        comparer = &haveSameCapture<Stored>;
    }

    void operator()(Args... args) const
    {
        if (invoker != nullptr)
            invoker(storage, args...);
    }

    explicit operator bool() const noexcept { return invoker != nullptr; }

    /** True when both hold the same kind of callable with the same captured values, so that
        calling one does exactly what calling the other does (see haveSameCapture). */
    bool isSameCallAs(const PlainCall& other) const noexcept
    {
        return invoker != nullptr && invoker == other.invoker && comparer(storage, other.storage);
    }

private:
    template <typename Stored> static void invoke(const unsigned char* bytes, Args... args)
    {
        // A copy of the bytes is a copy of the callable: it is trivially copyable.
        (*std::launder(reinterpret_cast<const Stored*>(bytes)))(args...);
    }

    alignas(std::max_align_t) unsigned char storage[capacity];
    void (*invoker)(const unsigned char*, Args...) = nullptr;
    bool (*comparer)(const void*, const void*) = nullptr;
};

} // namespace krk
