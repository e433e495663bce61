#pragma once

// Counts the heap allocations of one thread while it is asked to, by replacing the global
// allocation functions. Include it in exactly one source file of a test program: a second would
// define them twice, which the linker refuses.

#include <cstdlib>
#include <new>

namespace
{
thread_local bool countAllocations = false;
thread_local int allocationCount = 0;
} // namespace

// The replacements pair malloc with free; GCC cannot see that and warns where it inlines them.
// Every form is replaced, so that no allocation slips past the count and none is freed by a
// form that did not make it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace
{
void* allocate(std::size_t size) noexcept
{
    if (countAllocations)
        ++allocationCount;

    return std::malloc(size == 0 ? 1 : size);
}
} // namespace

void* operator new(std::size_t size)
{
    if (auto* p = allocate(size))
        return p;

    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
