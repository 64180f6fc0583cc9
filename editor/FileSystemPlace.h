#pragma once

#include "editor/PathText.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace tg
{
/** The file system a job touches, named by the device number its files report (st_dev). A
    file system that stops answering (a network or FUSE mount) holds every call into it, and
    only calls into it: so jobs that touch one place can be held apart from jobs elsewhere.
    Two mounts of one file system are one place. The default place is no file system at all
    (a network fetch, a computation), or one that could not be told. */
struct FileSystemPlace
{
    std::uint64_t device = 0;

    bool operator== (const FileSystemPlace& other) const noexcept { return device == other.device; }
    bool operator!= (const FileSystemPlace& other) const noexcept { return device != other.device; }
    bool operator< (const FileSystemPlace& other) const noexcept { return device < other.device; }
};

/** Where each file system is mounted, as the kernel lists it in /proc/self/mountinfo. */
class MountTable
{
public:
    struct Mount
    {
        PathBytes point; // where it is mounted, as bytes
        FileSystemPlace place;
    };

    MountTable() = default;

    /** A table from text in the form of /proc/self/mountinfo. Lines that cannot be read are
        left out; a mount point mounted over again is the later mount's (the kernel lists a
        mount after the one it covers). */
    static MountTable fromMountInfo (std::string_view text);

    /** The place of the mount whose point is the longest leading part of `path`, read as
        written: nothing on the file system is looked at, so a mount that stopped answering
        cannot hold the caller. "." and ".." are taken by their names and links are not
        followed (a link into another file system is placed where the link is). A path that
        is not absolute, or one below no mount of the table, is in the default place. */
    FileSystemPlace placeOf (std::string_view path) const;

    const std::vector<Mount>& getMounts() const noexcept { return mounts; }

private:
    std::vector<Mount> mounts;
};

/** How a path's place is found; tests stand in a table of their own. */
using PlaceFinder = std::function<FileSystemPlace (std::string_view path)>;

/** The place of `path` in this process's own mount table, read again whenever a mount or an
    unmount changed it. Reads /proc only, never the file system the path is on. Any thread. */
FileSystemPlace placeOfPath (std::string_view path);

/** How far a path leads while it stays in one place. */
struct PathLead
{
    PathBytes path;            // with the links met so far followed
    FileSystemPlace place;     // where `path` is, as written
    bool settled = false;      // nothing more can be learnt: the path stays in `here` (or leads nowhere)
};

/** Follows the links in an absolute `path` that lies, as written, in `here`: its names are
    looked at one by one (without following them) while the path, as written from there on,
    still lies in `here`, and the walk stops as soon as a link makes it lead into another
    place, which is then where to go on. So a link from a local folder into a mount that
    stopped answering is found without touching that mount, and a caller stuck in the walk
    is stuck where it was counted (or in a mount that `here` lies below, which any look at
    `here` goes through). Call it off the message thread. */
PathLead followLinksWithin (const PathBytes& path, FileSystemPlace here, const PlaceFinder& placeOf);
} // namespace tg
