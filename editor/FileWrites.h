#pragma once

#include <juce_core/juce_core.h>

namespace tg
{
/** Creates `file`, which must not exist yet (a link in its place, even a broken one, counts as
    existing), with the given permission bits (less the process's mask), and writes every byte. False, leaving nothing
    behind, when it exists, cannot be created or is not written whole. No bytes are refused:
    an empty file is never what the page meant to save. */
bool writeNewFile (const juce::File& file, const juce::MemoryBlock& bytes, int permissions = 0666);

/** Puts the bytes in place of `file`'s contents so that the old contents stay whole until the
    new ones are, and the file stays what it was to the user:

    - a symbolic link stays a link: the file it leads to is written (a link that leads nowhere
      or to something other than a file is refused);
    - the permission bits, owner and group stay as they were (a private 0600 file stays private);
    - a file with several names (hard links) is written where it is, so every name shows the
      save: its old contents are first copied beside it, the new ones written over it, and on
      a failed write the copy is written back; the copy is removed once the file is whole,
      and is what remains of the old contents if the host dies in the middle;
    - any other file is replaced by a temporary copy beside it, flushed to the disk first.

    Temporary names stay within the 255 bytes a file name may hold, whatever the name. Refuses
    no bytes (the framework would delete the file), a folder, a pipe or device, and a file
    whose folder does not exist. True when the new contents are in place. */
bool replaceFileWith (const juce::File& file, const juce::MemoryBlock& bytes);
} // namespace tg
