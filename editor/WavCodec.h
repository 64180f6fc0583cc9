#pragma once

#include "editor/WavReader.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <cstdint>
#include <vector>

namespace tg
{
/** Decodes a base64 WAV from the page with the strict reader (`readWav`): 1 to 8 channels of 16- or
    24-bit integer or 32-bit float data. False for text that is not base64, a file that is not such
    a WAV or one without frames; then buffer and rate are left untouched. Any thread. */
bool decodeWavBase64 (const juce::String& base64, juce::AudioBuffer<float>& buffer, double& sampleRate);

/** What `decodeWavBase64` would make of the text, told from the headers in its first 48 KiB
    (they need not be decoded beyond that); `unreadable` also for text that is not whole
    four-character groups. Any thread; quick at any length. */
WavProbe probeWavBase64 (const juce::String& base64, WavShape& shape);

/** The buffer as a base64 WAV with 32-bit float samples; empty when no writer could be made. Any thread. */
juce::String encodeWavBase64 (const juce::AudioBuffer<float>& buffer, double sampleRate);

/** The captured audio as a 16-bit PCM WAV file: one vector per channel, all as long as the first,
    each sample stored by the one 16-bit rule (`toPcm16`), so the page reads back what was captured.
    Any thread. */
std::vector<std::uint8_t> writeCaptureWav (const std::vector<std::vector<float>>& channels, double sampleRate);

// Little-endian writers for hand-built file headers.
void appendTag (std::vector<std::uint8_t>& out, const char (&tag)[5]);
void appendLE16 (std::vector<std::uint8_t>& out, std::uint16_t value);
void appendLE32 (std::vector<std::uint8_t>& out, std::uint32_t value);
} // namespace tg
