#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <sys/types.h>

namespace tg
{
/** Where the drag folder may go. */
struct DragFolderPlaces
{
    juce::String runtimeDir;   // $XDG_RUNTIME_DIR as set, possibly empty
    juce::File tempDir;        // the temporary folder
    uid_t owner = 0;           // the user the folder must belong to
};

/** This process's places: $XDG_RUNTIME_DIR, $TMPDIR (or /tmp) and the effective user. */
DragFolderPlaces currentDragFolderPlaces();

/** The user's own folder for drag files: "ThimbleGroove" inside the runtime folder when that is
    an absolute path to a folder of the owner that nobody else may enter, else
    "ThimbleGroove-<uid>" inside the temporary folder. Made with mode 0700 when missing, and
    closed to others when it is the owner's but open. Nothing when it cannot be made, or is a
    link, not a folder, or another user's: a folder someone else controls could hand the host
    a file of theirs. */
std::optional<juce::File> findDragFolder (const DragFolderPlaces&);

/** The same check for any folder: made 0700 when missing; nothing unless it is then a real
    folder (not a link) of `owner`, which is closed to others when it was open. */
std::optional<juce::File> ownPrivateFolder (const juce::File& folder, uid_t owner);

/** Writes the bytes as `name` inside a new subfolder of `dragFolder` of its own, so a host that
    still refers to the file of an earlier drag never sees it replaced. The name must already be
    legal; nothing is written, and nothing is returned, when it would land anywhere but in the new
    subfolder, there are no bytes, or the write fails. */
std::optional<juce::File> writeDragFile (const juce::File& dragFolder, const juce::String& name, const juce::MemoryBlock& bytes);

/** Removes the subfolders that earlier drags left in `dragFolder` when they are older than `age`. */
void removeOldDragFiles (const juce::File& dragFolder, juce::RelativeTime age);

/** The file's address as a drop target reads it: "file://" and the full path with every byte
    but letters, digits, "-", ".", "_", "~" and "/" percent-encoded, so that spaces, "%", "#"
    and any other byte arrive as they are. */
juce::String fileAddress (const juce::File& file);
} // namespace tg
