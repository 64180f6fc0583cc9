/*
 * Works out the decoded size from the text's length and padding before decoding, then appends the
 * bytes to `out` and sets `out` back to its old size on any refusal.
 */
#include "editor/Base64Bytes.h"

#include <cstring>

namespace tg
{
bool appendBase64 (const juce::String& text, juce::MemoryBlock& out, std::size_t maxTotalBytes)
{
    const auto utf8 = text.toRawUTF8();
    const std::size_t length = std::strlen (utf8);
    if (length % 4 != 0)
        return false;

    std::size_t padding = 0;
    if (length >= 4)
        padding = (utf8[length - 1] == '=' ? 1u : 0u) + (utf8[length - 2] == '=' ? 1u : 0u);
    // For example, "QUI=" has four characters and one "=", so 4 / 4 * 3 - 1 = 2 bytes.
    const std::size_t decoded = length / 4 * 3 - padding;
    const std::size_t before = out.getSize();
    // Testing `decoded` first keeps `maxTotalBytes - decoded` from wrapping below zero.
    if (decoded > maxTotalBytes || before > maxTotalBytes - decoded)
        return false;

    bool ok = true;
    {
        juce::MemoryOutputStream stream (out, true);
        stream.preallocate (before + decoded);
        ok = juce::Base64::convertFromBase64 (stream, text) && stream.getDataSize() == before + decoded;
    }
    // "=" inside the text is accepted by the framework's reader; the exact size catches it.
    if (! ok || out.getSize() != before + decoded)
    {
        out.setSize (before);
        return false;
    }
    return true;
}
} // namespace tg
