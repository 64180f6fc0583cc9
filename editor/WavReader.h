#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <cstddef>

namespace tg
{
/** Reads a RIFF/WAVE file of the kind the page writes: 1 to 8 channels of 16- or 24-bit integer
    or 32-bit float samples, described by a plain or an extensible format chunk.

    Every chunk size is checked against the bytes present; chunks other than "fmt " and "data"
    are stepped over without being read or allocated for, and the frame count comes from the
    data bytes that are actually there, whatever the data chunk claims. Anything else gives false
    and leaves buffer and rate untouched. The buffer is reallocated only when its shape differs.
    Any thread; the only allocation is the decoded audio itself. */
bool readWav (const void* data, std::size_t size, juce::AudioBuffer<float>& buffer, double& sampleRate);

/** What `readWav` would make of a whole file, told from its first bytes. */
struct WavShape
{
    int channels = 0;
    double sampleRate = 0.0;
    int frames = 0;
    int bitsPerSample = 0;        // 16, 24 or 32
    bool floatingPoint = false;   // 32-bit float samples rather than integers
};

enum class WavProbe
{
    readable,   // `readWav` of the whole file gives this shape
    unreadable, // `readWav` of the whole file gives false
    needsMore   // a header lies beyond the bytes at hand
};

/** Reads the headers of a file of `totalSize` bytes of which `prefix` holds the first
    `prefixSize`, without touching the samples. Any thread; allocates nothing. */
WavProbe probeWav (const void* prefix, std::size_t prefixSize, std::size_t totalSize, WavShape& shape);
} // namespace tg
