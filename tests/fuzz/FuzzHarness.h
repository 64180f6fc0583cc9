#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

/** One input; the fuzzer calls it, and so does the replay runner of the ordinary build. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

// A broken invariant ends the run the way a crash does, so the fuzzer keeps the input and
// the replay test fails on it; works the same with and without the sanitizers.
#define TG_FUZZ_CHECK(condition)                                                              \
    do                                                                                        \
    {                                                                                         \
        if (! (condition))                                                                    \
        {                                                                                     \
            std::fprintf (stderr, "%s:%d: broken invariant: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (false)
