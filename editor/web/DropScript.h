#pragma once

#include <juce_core/juce_core.h>

namespace tg
{
/** Script that makes files dropped on the editor reach the page as an ordinary DOM drop:
    it fetches each entry's one-time address (see DroppedFiles), wraps the bytes in `File`
    objects and dispatches dragenter, dragover and drop with them at the point (x, y), so
    the page's own drop handling runs unchanged. Entries that cannot be fetched are left
    out; with none left, nothing is dispatched. */
juce::String makeDropScript (const juce::var& entries, int x, int y);
} // namespace tg
