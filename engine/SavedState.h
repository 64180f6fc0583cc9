#pragma once

#include "engine/RestoreRecord.h"
#include "engine/SavedKit.h"
#include <optional>

namespace tg
{
/** The state blob the host stores with its project: the framework's binary property tree
    of type "ThimbleGroove". The WAV bytes are kept only for a source the page cannot fetch again.
    A kit with pads adds a child "Kit" holding the pads that fit the cap (padsWithinCap); blobs
    without it, as every build before kits were kept wrote them, read as before. Written straight
    into `out`, which is sized once to the blob and loses what it held: beside the blob itself,
    saving costs a few bytes. */
void writeStateBlob (const RestoreRecord& record, const SavedKit* kit, juce::MemoryBlock& out);
juce::MemoryBlock writeStateBlob (const RestoreRecord& record, const SavedKit* kit = nullptr);

/** Everything a blob holds: the restore record, and the kit when it carries one. */
struct SavedState
{
    RestoreRecord restore;
    std::optional<SavedKit> kit;
};

/** Reads a blob written by writeStateBlob (any version), copying out only what it keeps: the
    texts, the source's bytes and the kit's files that fit, each once. Anything that is not one
    whole tree of that type (readTreeStream), such as a truncated copy, another plug-in's state or
    random bytes, gives nullopt, so the caller keeps what it has. Names the state does not use are
    passed over, never kept. Missing properties take their defaults. Pads that make no sense (a
    note outside 0..127, a level that is no usable number, audio that is not there, a name that is
    no built-in one-shot) are left out; of two pads on one note the later one counts. The kit
    keeps the writer's promise whoever wrote it: its pads' files, each counted once, fit in
    `maxKitAudioBytes`, taken in the kit's order, and the pads beyond are left out. */
std::optional<SavedState> readSavedState (const void* data, std::size_t numBytes,
                                          std::size_t maxKitAudioBytes = maxSavedKitAudioBytes);

/** The restore record of a blob, as readSavedState reads it. */
std::optional<RestoreRecord> readStateBlob (const void* data, std::size_t numBytes);
} // namespace tg
