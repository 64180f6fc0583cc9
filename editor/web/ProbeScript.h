#pragma once

// Plain C++ so that the web helper (which links no JUCE) compiles the same file.

#include <optional>
#include <string>

namespace tg::webhost
{
/** The text of the script that the checks running the editor inside a real host add to the page
    (named by TG_WEBHOST_PROBE): code that runs with the page's bridge, so only a regular file
    of this user that no one else may change, of at most a mebibyte. The file is opened once,
    without following a link and without waiting for a writer, and what was opened is checked
    and read, so that nothing swapped in after the check can hand over another user's script.
    Nothing when the file is refused or cannot be read whole. */
std::optional<std::string> readProbeScript (const char* path);
} // namespace tg::webhost
