#pragma once

#include <juce_core/juce_core.h>
#include <cstddef>

namespace tg
{
/** Decodes standard base64 (whole four-character groups, "=" padding) onto the end of `out`.
    Refuses, leaving `out` as it was, text that is not whole valid base64 or that would take
    `out` beyond `maxTotalBytes`. */
bool appendBase64 (const juce::String& text, juce::MemoryBlock& out, std::size_t maxTotalBytes);

/** The length of the base64 text of `bytes` bytes. */
constexpr std::size_t base64Length (std::size_t bytes) { return (bytes + 2) / 3 * 4; }
} // namespace tg
