#pragma once

#include "editor/PathText.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tg
{
/** One dropped file or folder as the page will see it. */
struct DroppedItem
{
    /** The name to show: the file system's bytes, read readably when they are not UTF-8. */
    juce::String name;
    bool folder = false;
    /** Files: where the bytes are, every link on the way already resolved. A read goes there
        without following any link and takes only this very file (same device, inode and size),
        so that nothing swapped in after the drop is served in its place. */
    PathBytes file;
    juce::int64 size = 0;
    std::uint64_t device = 0, inode = 0;
    juce::int64 lastModified = 0; // milliseconds since 1970
    std::vector<DroppedItem> children; // folders: in name order
};

struct DropWalkLimits
{
    /** Folder entries looked at over the whole drop, files and folders alike: dropping a
        home folder by mistake ends early instead of listing a disk. */
    std::size_t maxEntries = 50000;
    /** Folders nested deeper than this below a dropped folder are left out. */
    int maxDepth = 64;
};

/** What a drop of these absolute paths holds: each regular file and each folder with
    everything below it. Paths and names are bytes and need not be UTF-8. A dropped path is
    taken as given (a link the user dropped is followed); inside a dropped folder a link is
    followed only when it leads to somewhere in that folder, and no folder is entered twice
    within one dropped folder, so a link back up the tree ends there. Pipes, sockets,
    devices, dangling links and relative paths are left out. Stops at the limits, and as soon
    as `shouldStop` answers true (the listing is then incomplete). Runs on any thread;
    touches nothing but the file system. */
std::vector<DroppedItem> walkDroppedPaths (const std::vector<PathBytes>& paths, const DropWalkLimits& limits = {},
                                           const std::function<bool()>& shouldStop = {});
} // namespace tg
