#pragma once

#include "editor/PathText.h"

#include <juce_core/juce_core.h>
#include <cstdint>
#include <memory>

namespace tg
{
/** Opens a file for reading only when it is a regular file, and never waits to do so: a pipe
    or a device, even one named like a sound file, is refused before opening and again after
    (it may have been swapped in between). The path is the file system's bytes, UTF-8 or not.
    The stream's total length is the size at opening. nullptr when the file cannot be opened
    or is not a regular file. Any thread. */
std::unique_ptr<juce::InputStream> openRegularFile (const PathBytes& path);

/** Which file a path named when it was looked at. */
struct FileIdentity
{
    std::uint64_t device = 0, inode = 0;
    juce::int64 size = 0;
};

/** Opens the regular file at the absolute `path` only when it is still the file `expected`
    describes: the same device and inode and the same size. No link is followed on the way,
    not even in the folders above it, so that a file or a folder swapped for a link since
    cannot lead elsewhere. Never waits on a pipe or a device. The stream's total length is the
    expected size. nullptr otherwise. Any thread. */
std::unique_ptr<juce::InputStream> openSameRegularFile (const PathBytes& path, const FileIdentity& expected);
} // namespace tg
