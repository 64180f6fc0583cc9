#pragma once

#include <atomic>
#include <cstddef>

// The test program's own malloc family (CountingMalloc.cpp), forwarding to the C library's:
// every allocation made by the framework (which calls malloc directly) or through operator new
// passes there, so a test can count the allocations of one call on its own thread, and see when
// a block of memory is freed.
namespace tg::test
{
struct AllocationCount
{
    long allocations = 0;
    std::size_t bytes = 0;   // everything asked for, freed or not: at least the most held at once
};

namespace malloc_detail
{
extern thread_local bool counting;
extern thread_local AllocationCount counted;
} // namespace malloc_detail

/** The allocations `body` makes on this thread. */
template <typename Body>
AllocationCount allocationsDuring (Body&& body)
{
    malloc_detail::counted = {};
    malloc_detail::counting = true;
    body();
    malloc_detail::counting = false;
    return malloc_detail::counted;
}

/** While set, freeing the block that holds this address calls `onWatchedFree` first (once). */
extern std::atomic<const void*> watchedAddress;
extern void (*onWatchedFree)();
} // namespace tg::test
