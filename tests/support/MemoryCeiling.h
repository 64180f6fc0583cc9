#pragma once

#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cstddef>
#include <fstream>

namespace tg::test
{
/** Caps the process's address space at what it uses now plus `headroomBytes` while it lives, so
    that an allocation sized by a forged length fails inside the test instead of passing unseen
    (untouched pages of a huge allocation cost nothing until they are written). No other thread
    of the test may need memory meanwhile. */
class MemoryCeiling
{
public:
    explicit MemoryCeiling (std::size_t headroomBytes)
    {
        if (getrlimit (RLIMIT_AS, &saved) != 0)
            return;
        std::ifstream statm ("/proc/self/statm");
        unsigned long pages = 0;
        if (! (statm >> pages))
            return;
        rlimit capped = saved;
        const auto wanted = (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE) + (rlim_t) headroomBytes;
        capped.rlim_cur = saved.rlim_max == RLIM_INFINITY ? wanted : std::min (saved.rlim_max, wanted);
        active = setrlimit (RLIMIT_AS, &capped) == 0;
    }

    ~MemoryCeiling()
    {
        if (active)
            setrlimit (RLIMIT_AS, &saved);
    }

    bool isActive() const noexcept { return active; }

    MemoryCeiling (const MemoryCeiling&) = delete;
    MemoryCeiling& operator= (const MemoryCeiling&) = delete;

private:
    rlimit saved {};
    bool active = false;
};
} // namespace tg::test
