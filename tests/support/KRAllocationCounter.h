#pragma once

// Counts the heap allocations of one thread while it is asked to: every malloc, calloc, realloc
// and aligned allocation, which is where operator new, JUCE's HeapBlock and the C library all
// end up. Include it in exactly one source file of a test program: a second would define the
// counting functions twice, which the linker refuses.
//
// A plain build replaces the C library's allocation functions, handing on to glibc's own. A
// sanitized build must leave them to the sanitizer, which tells us of each allocation through
// its hook instead.

#include <cstddef>

namespace
{
thread_local bool countAllocations = false;
thread_local int allocationCount = 0;

inline void countOne() noexcept
{
    if (countAllocations)
        ++allocationCount;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// Declared here: GCC ships no header for it, though its sanitizer runtimes provide it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*, std::size_t),
                                                         void (*onRelease)(const volatile void*));

namespace
{
void onAllocation(const volatile void*, std::size_t) noexcept
{
    countOne();
}

void onRelease(const volatile void*) noexcept {}

const int allocationHooksInstalled = __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease);
} // namespace

#else

extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);

    void* malloc(std::size_t size)
    {
        countOne();
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size)
    {
        countOne();
        return __libc_calloc(count, size);
    }

    void* realloc(void* p, std::size_t size)
    {
        countOne();
        return __libc_realloc(p, size);
    }

    void* memalign(std::size_t alignment, std::size_t size)
    {
        countOne();
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        countOne();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** result, std::size_t alignment, std::size_t size)
    {
        countOne();
        *result = __libc_memalign(alignment, size);
        return *result != nullptr || size == 0 ? 0 : 12; // ENOMEM
    }

    void free(void* p)
    {
        __libc_free(p);
    }
}

#endif
