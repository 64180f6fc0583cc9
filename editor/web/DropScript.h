#pragma once

#include <juce_core/juce_core.h>

namespace tg
{
/** Script that makes files and folders dropped on the editor reach the page as an ordinary
    DOM drop: it dispatches dragenter, dragover and drop at the point (x, y) with a
    `DataTransfer` whose files are the dropped files (a folder is a file that cannot be read,
    as in a browser) and whose items give file-system entries, so that a dropped folder can
    be walked. The page's own drop handling runs unchanged. A file's bytes are fetched from
    its one-time address (see DroppedFiles) when the page first reads them; a file without an
    address fails to read. With no entries, nothing is dispatched. */
juce::String makeDropScript (const juce::var& entries, int x, int y);
} // namespace tg
