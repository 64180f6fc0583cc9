#pragma once

#include <juce_core/juce_core.h>
#include <cstddef>
#include <optional>

namespace tg
{
/** The largest file the editor writes for the page, a groove export or a download, in bytes:
    far beyond any MIDI file or loop render, and small enough to decode on the message thread. */
inline constexpr std::size_t maxPageFileBytes = 67'108'863;

/** The editor's current groove export, offered by the drag bar and the save dialog. It holds an
    export when `base64` is not empty. */
struct ExportSlot
{
    juce::String filename, base64;

    bool holdsExport() const noexcept { return base64.isNotEmpty(); }
};

/** The name an export without one is offered under. */
inline constexpr const char* defaultExportName = "groove.mid";

/** An export's bytes: nothing when the text is not whole base64, decodes to no bytes or to more
    than `maxBytes`. */
std::optional<juce::MemoryBlock> decodeExport (const juce::String& base64, std::size_t maxBytes = maxPageFileBytes);
} // namespace tg
