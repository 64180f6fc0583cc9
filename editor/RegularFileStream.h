#pragma once

#include "editor/PathText.h"

#include <juce_core/juce_core.h>
#include <memory>

namespace tg
{
/** Opens a file for reading only when it is a regular file, and never waits to do so: a pipe
    or a device, even one named like a sound file, is refused before opening and again after
    (it may have been swapped in between). The path is the file system's bytes, UTF-8 or not.
    The stream's total length is the size at opening. nullptr when the file cannot be opened
    or is not a regular file. Any thread. */
std::unique_ptr<juce::InputStream> openRegularFile (const PathBytes& path);
} // namespace tg
