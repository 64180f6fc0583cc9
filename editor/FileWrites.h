#pragma once

#include <juce_core/juce_core.h>

namespace tg
{
/** Creates `file`, which must not exist yet (a link in its place, even a broken one, counts as
    existing), with the given permission bits (less the process's mask), and writes every byte. False, leaving nothing
    behind, when it exists, cannot be created or is not written whole. No bytes are refused:
    an empty file is never what the page meant to save. */
bool writeNewFile (const juce::File& file, const juce::MemoryBlock& bytes, int permissions = 0666);

/** What became of a save over a file. */
enum class WriteOutcome
{
    written,
    readOnly,   // the file may not be written: no write permission for anyone, or not for this user
    appendOnly, // the file may only grow (its append-only attribute): nothing can take its place
    failed
};

/** Puts the bytes in place of `file`'s contents so that the old contents stay whole until the
    new ones are, and the file stays what it was to the user:

    - a symbolic link stays a link: the file it leads to is written (a link that leads nowhere
      or to something other than a file is refused);
    - a read-only file is refused, left as it is: its folder may let a copy replace it, but
      the user marked the file itself as not to be changed; so is an append-only file, which
      no one may shorten, rewrite or replace;
    - the permission bits, owner and group stay as they were (a private 0600 file stays private);
    - a file with several names (hard links), in a folder that takes no new file, or in one
      that may only gain names (its append-only attribute, which would keep every temporary
      name for good), is written where it is, so every name shows the save: its old contents
      are first copied beside it (or, when its folder takes no new file or would keep the
      copy, into `spareFolder`, the temporary folder when empty), the new ones written over
      it, and on a failed write the copy is written back;
      the copy is removed once the file is whole, and is what remains of the old contents if
      the host dies in the middle. The copy goes a piece at a time: a file of any size costs
      one piece of memory;
    - any other file is replaced by a temporary copy beside it, flushed to the disk first; a
      new file in a folder that may only gain names is written under its own name at once.

    Temporary names stay within the 255 bytes a file name may hold, whatever the name. Refuses
    no bytes (the framework would delete the file), a folder, a pipe or device, and a file
    whose folder does not exist. Blocks for as long as the disk takes: call it off the message
    thread. */
WriteOutcome replaceFileWith (const juce::File& file, const juce::MemoryBlock& bytes, const juce::File& spareFolder = {});
} // namespace tg
