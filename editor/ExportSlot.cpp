/*
 * Turns the page's base64 into bytes, refusing bad text, empty results and oversized payloads.
 */
#include "editor/ExportSlot.h"
#include "editor/Base64Bytes.h"

namespace tg
{
std::optional<juce::MemoryBlock> decodeExport (const juce::String& base64, std::size_t maxBytes)
{
    juce::MemoryBlock bytes;
    if (! appendBase64 (base64, bytes, maxBytes) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}
} // namespace tg
