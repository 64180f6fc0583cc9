// The mount table as the kernel lists it (/proc/self/mountinfo), which every job that touches a
// file reads to learn which file system it is on. Mount points come from whoever mounted them:
// a USB stick's label, a share's name, in any bytes the kernel's escapes carry.
//
// Input: the table's text, a zero byte, then a path to place.
//
// Whatever the text, every mount kept has an absolute point without a zero byte, a path is
// placed with one of the table's mounts or in the default place, the last mount listed is
// where its own point is placed, and a path that is not absolute is in the default place.

#include "FuzzHarness.h"
#include "editor/FileSystemPlace.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view input (reinterpret_cast<const char*> (data), size);
    const auto zero = input.find ('\0');
    const auto text = input.substr (0, zero);
    const auto path = zero == std::string_view::npos ? std::string_view() : input.substr (zero + 1);

    const auto table = tg::MountTable::fromMountInfo (text);
    const auto& mounts = table.getMounts();
    for (const auto& m : mounts)
        TG_FUZZ_CHECK (! m.point.empty() && m.point.front() == '/' && m.point.find ('\0') == std::string::npos);

    const auto isListed = [&mounts] (tg::FileSystemPlace p)
    {
        return p == tg::FileSystemPlace {} || std::any_of (mounts.begin(), mounts.end(), [p] (const auto& m) { return m.place == p; });
    };
    TG_FUZZ_CHECK (isListed (table.placeOf (path)));
    if (! mounts.empty())
        TG_FUZZ_CHECK (table.placeOf (mounts.back().point) == mounts.back().place);
    if (! path.empty() && path.front() != '/')
        TG_FUZZ_CHECK (table.placeOf (path) == tg::FileSystemPlace {});
    return 0;
}
