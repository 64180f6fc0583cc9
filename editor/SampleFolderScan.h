#pragma once

#include "editor/PathText.h"

#include <functional>
#include <vector>

namespace tg
{
struct SampleScanLimits
{
    /** The pick's answer lists at most this many files. */
    std::size_t maxFiles = 4000;
    /** Folder entries looked at, files and folders alike: a huge tree ends the scan early. */
    std::size_t maxEntries = 200000;
};

/** Every regular file below `root` whose name has one of the sample extensions (any letter
    case), hidden ones included, in name order: a folder's entries sorted the way a file
    manager sorts them, a sub-folder's files where the sub-folder sorts. Names are bytes and
    need not be UTF-8; they sort by their readable form. Links are followed, but no folder is
    entered twice, so a link back up the tree ends there. Stops at the limits, and as soon as
    `shouldStop` answers true (then the list is incomplete). Runs on any thread; touches
    nothing but the file system. */
std::vector<PathBytes> scanSampleFolder (const PathBytes& root, const SampleScanLimits& limits,
                                         const std::function<bool()>& shouldStop = {});
} // namespace tg
