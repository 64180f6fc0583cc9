#pragma once

#include <juce_core/juce_core.h>

namespace tg
{
/** Creates `file`, which must not exist yet (a link in its place, even a broken one, counts as
    existing), with the given permission bits (less the process's mask), and writes every byte. False, leaving nothing
    behind, when it exists, cannot be created or is not written whole. No bytes are refused:
    an empty file is never what the page meant to save. */
bool writeNewFile (const juce::File& file, const juce::MemoryBlock& bytes, int permissions = 0666);

/** Replaces `file` with the bytes through a temporary file beside it, so the old contents stay
    whole until the new ones are. Refuses no bytes (the framework would delete the file), a
    folder, and a file whose folder does not exist. True when the new contents are in place. */
bool replaceFileWith (const juce::File& file, const juce::MemoryBlock& bytes);
} // namespace tg
