/*
 * Replaces malloc, calloc, realloc and free for the whole test program, forwarding each to the C
 * library's own entry points. Allocations add to a thread-local count only while that thread's
 * counting flag is set, so other threads never disturb a measurement. Each free first checks
 * whether its block holds the watched address.
 */
#include "support/CountingMalloc.h"

#include <malloc.h>

extern "C" {
// The C library's internal allocator entry points, called so that these replacements never recurse
// into themselves.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
}

namespace tg::test
{
namespace malloc_detail
{
thread_local bool counting = false;
thread_local AllocationCount counted;
} // namespace malloc_detail

std::atomic<const void*> watchedAddress { nullptr };
void (*onWatchedFree)() = nullptr;
} // namespace tg::test

namespace
{
inline void noteAllocation (std::size_t bytes) noexcept
{
    using namespace tg::test::malloc_detail;
    if (counting)
    {
        ++counted.allocations;
        counted.bytes += bytes;
    }
}
} // namespace

extern "C" {
void* malloc (size_t n)
{
    noteAllocation (n);
    return __libc_malloc (n);
}
void* calloc (size_t count, size_t n)
{
    noteAllocation (count * n);
    return __libc_calloc (count, n);
}
void* realloc (void* p, size_t n)
{
    noteAllocation (n);
    return __libc_realloc (p, n);
}
void free (void* p)
{
    using tg::test::watchedAddress;
    if (const void* watched = watchedAddress.load(); watched != nullptr && p != nullptr)
    {
        const auto* begin = static_cast<const char*> (p);
        const auto* at = static_cast<const char*> (watched);
        // The block's usable size counts, so an address anywhere in its slack matches. The
        // compare-exchange clears the watch, so only one free runs the callback, and it runs
        // before the memory goes back.
        if (at >= begin && at < begin + malloc_usable_size (p) && watchedAddress.compare_exchange_strong (watched, nullptr)
            && tg::test::onWatchedFree != nullptr)
            tg::test::onWatchedFree();
    }
    __libc_free (p);
}
}
