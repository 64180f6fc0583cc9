/*
 * Parses RIFF/WAVE bytes into a float buffer or a summary of their shape. `walkChunks` serves both
 * `readWav` and `probeWav`. It walks the chunks from byte 12, parses the first "fmt " chunk with
 * `readFormat`, and records where the first "data" chunk starts and how many of its bytes exist.
 * It tells `needsMore` apart from `unreadable` when only a prefix is at hand. `readWav` passes the
 * whole file as both the bytes at hand and the total, then `convert` splits the interleaved
 * samples into channels. `probeWav` passes the prefix and the total separately and fills in only
 * the shape.
 */
#include "editor/WavReader.h"
#include "engine/Pcm16.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace tg
{
namespace
{
constexpr int maxChannels = 8;
constexpr std::uint16_t formatPcm = 1, formatFloat = 3, formatExtensible = 0xfffe;

// The sub-format GUID of an extensible chunk is the format code followed by these 14 bytes.
constexpr std::uint8_t subFormatSuffix[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                               0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

std::uint16_t le16 (const std::uint8_t* p) { return (std::uint16_t) (p[0] | (p[1] << 8)); }

std::uint32_t le32 (const std::uint8_t* p)
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

bool isTag (const std::uint8_t* p, const char (&tag)[5]) { return std::memcmp (p, tag, 4) == 0; }

struct Format
{
    std::uint16_t code = 0;   // formatPcm or formatFloat once resolved
    int channels = 0;
    std::uint32_t rate = 0;
    int bits = 0;
};

/** The format chunk's body, `size` bytes that are all present. */
bool readFormat (const std::uint8_t* body, std::uint32_t size, Format& format)
{
    if (size < 16)
        return false;
    format.code = le16 (body);
    format.channels = le16 (body + 2);
    format.rate = le32 (body + 4);
    // The block align must equal one frame's size; for example, 2 channels of 24-bit samples give
    // 6.
    const int blockAlign = le16 (body + 12);
    format.bits = le16 (body + 14);

    // An extensible chunk needs 40 bytes and an extension size of at least 22. Its valid-bits
    // field must be 0 or equal the container size. Its real format code is the first two bytes of
    // the sub-format, and the remaining 14 bytes must match the suffix.
    if (format.code == formatExtensible)
    {
        if (size < 40 || le16 (body + 16) < 22)
            return false;
        const int validBits = le16 (body + 18);
        if (validBits != 0 && validBits != format.bits)
            return false;
        if (std::memcmp (body + 26, subFormatSuffix, sizeof (subFormatSuffix)) != 0)
            return false;
        format.code = le16 (body + 24);
    }

    // Only 16- or 24-bit PCM and 32-bit float are accepted.
    const bool integer = format.code == formatPcm && (format.bits == 16 || format.bits == 24);
    const bool floating = format.code == formatFloat && format.bits == 32;
    return (integer || floating) && format.channels >= 1 && format.channels <= maxChannels
        && format.rate > 0 && blockAlign == format.channels * (format.bits / 8);
}

void convert (const std::uint8_t* in, const Format& format, int frames, juce::AudioBuffer<float>& out)
{
    const int bytesPerSample = format.bits / 8;
    // Channel c starts c × bytesPerSample into each frame and steps a whole frame at a time; for
    // stereo 24-bit that is an offset of 3 for the right channel and a stride of 6.
    const int stride = bytesPerSample * format.channels;
    for (int c = 0; c < format.channels; ++c)
    {
        float* dest = out.getWritePointer (c);
        const std::uint8_t* p = in + c * bytesPerSample;
        for (int i = 0; i < frames; ++i, p += stride)
        {
            // A 24-bit sample is placed in the top three bytes of a 32-bit word, and the shift
            // back down by 8 keeps its sign. Bytes 00 00 80 give −8388608, which scales to −1.0.
            if (format.bits == 16)
                dest[i] = fromPcm16 ((std::int16_t) le16 (p));
            else if (format.bits == 24)
                dest[i] = (float) ((std::int32_t) ((std::uint32_t) p[0] << 8 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 24) >> 8)
                        * (1.0f / 8388608.0f);
            else
            {
                // Float samples are copied bit for bit from the little-endian word.
                const std::uint32_t bits = le32 (p);
                std::memcpy (dest + i, &bits, sizeof (float));
            }
        }
    }
}

/** Where the samples lie in a file of `total` bytes whose first `available` are at hand. */
struct Layout
{
    Format format;
    std::size_t sampleOffset = 0, sampleBytes = 0, frames = 0;
};

WavProbe walkChunks (const std::uint8_t* bytes, std::size_t available, std::size_t total, Layout& layout)
{
    // Fewer than 12 bytes in the whole file cannot be a WAV file; fewer than 12 at hand only means
    // more must be read.
    if (bytes == nullptr || total < 12)
        return WavProbe::unreadable;
    if (available < 12)
        return WavProbe::needsMore;
    if (! isTag (bytes, "RIFF") || ! isTag (bytes + 8, "WAVE"))
        return WavProbe::unreadable;

    // The RIFF size is not trusted: the walk stops at the last byte present.
    bool haveFormat = false, haveSamples = false;
    // The walk goes on while an 8-byte chunk header still fits in the file, and stops once both
    // chunks are found.
    for (std::size_t at = 12; total - at >= 8 && ! (haveFormat && haveSamples);)
    {
        if (at > available || available - at < 8)
            return WavProbe::needsMore;
        const std::uint8_t* header = bytes + at;
        const std::uint32_t claimed = le32 (header + 4);
        // `present` is how many bytes of the file follow this chunk's header.
        const std::size_t present = total - at - 8;

        if (isTag (header, "fmt ") && ! haveFormat)
        {
            // A format chunk larger than the file is unreadable. One that fits the file but not
            // the prefix needs more bytes, because its body must be read in full.
            if (claimed > present)
                return WavProbe::unreadable;
            if (claimed > available - at - 8)
                return WavProbe::needsMore;
            if (! readFormat (header + 8, claimed, layout.format))
                return WavProbe::unreadable;
            haveFormat = true;
        }
        else if (isTag (header, "data") && ! haveSamples)
        {
            layout.sampleOffset = at + 8;
            // The data size is clipped to the bytes present. The samples need not lie within the
            // prefix, so a probe can report a shape from the headers alone.
            layout.sampleBytes = claimed < present ? claimed : present;
            haveSamples = true;
        }

        // Chunks are padded to an even size; a size beyond the bytes present ends the walk.
        const std::uint64_t next = (std::uint64_t) at + 8 + claimed + (claimed & 1u);
        // For example, a chunk at 36 with a claimed size of 9 is padded to 10, so the next header
        // is at 36 + 8 + 10 = 54.
        if (next > total)
            break;
        at = (std::size_t) next;
    }

    if (! haveFormat || ! haveSamples)
        return WavProbe::unreadable;

    // A trailing partial frame is dropped; 4001 bytes of stereo 16-bit data give 1000 frames.
    layout.frames = layout.sampleBytes / (std::size_t) (layout.format.channels * (layout.format.bits / 8));
    if (layout.frames == 0 || layout.frames > (std::size_t) std::numeric_limits<int>::max())
        return WavProbe::unreadable;
    return WavProbe::readable;
}
} // namespace

bool readWav (const void* data, std::size_t size, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    Layout layout;
    if (walkChunks (bytes, size, size, layout) != WavProbe::readable)
        return false;

    const auto& format = layout.format;
    const int frames = (int) layout.frames;
    // The buffer is reallocated only when its channel count or length differs.
    if (buffer.getNumChannels() != format.channels || buffer.getNumSamples() != frames)
        buffer.setSize (format.channels, frames, false, false, false);
    convert (bytes + layout.sampleOffset, format, frames, buffer);
    sampleRate = (double) format.rate;
    return true;
}

WavProbe probeWav (const void* prefix, std::size_t prefixSize, std::size_t totalSize, WavShape& shape)
{
    Layout layout;
    // A prefix longer than the file counts only up to the file's length.
    const auto result = walkChunks (static_cast<const std::uint8_t*> (prefix), juce::jmin (prefixSize, totalSize), totalSize, layout);
    if (result == WavProbe::readable)
        shape = { layout.format.channels, (double) layout.format.rate, (int) layout.frames, layout.format.bits,
                  layout.format.code == formatFloat };
    return result;
}
} // namespace tg
