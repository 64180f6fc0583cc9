#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <string>
#include <vector>

namespace tg::test
{
/** Hand-built RIFF files: each chunk says whatever size it likes, whatever bytes follow it. */
struct WavChunk
{
    std::string tag;
    std::uint32_t claimedSize;
    std::vector<std::uint8_t> body;
};

inline void putLE (std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((std::uint8_t) (value >> (8 * i)));
}

/** A chunk whose size field tells the truth. */
inline WavChunk chunk (std::string tag, std::vector<std::uint8_t> body)
{
    const auto size = (std::uint32_t) body.size();
    return { std::move (tag), size, std::move (body) };
}

/** A chunk that claims `claimedSize` bytes and holds `body`. */
inline WavChunk lyingChunk (std::string tag, std::uint32_t claimedSize, std::vector<std::uint8_t> body = {})
{
    return { std::move (tag), claimedSize, std::move (body) };
}

inline std::vector<std::uint8_t> riffFile (const std::vector<WavChunk>& chunks, const char* form = "RIFF", const char* kind = "WAVE")
{
    std::vector<std::uint8_t> out (form, form + 4);
    putLE (out, 0, 4);
    out.insert (out.end(), kind, kind + 4);
    for (const auto& c : chunks)
    {
        out.insert (out.end(), c.tag.begin(), c.tag.end());
        putLE (out, c.claimedSize, 4);
        out.insert (out.end(), c.body.begin(), c.body.end());
    }
    const auto riffSize = (std::uint32_t) (out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[(size_t) (4 + i)] = (std::uint8_t) (riffSize >> (8 * i));
    return out;
}

/** A plain format chunk body; the block align follows channels and bits unless given. */
inline std::vector<std::uint8_t> fmtBody (int code, int channels, std::uint32_t rate, int bits, int blockAlign = -1)
{
    if (blockAlign < 0)
        blockAlign = channels * bits / 8;
    std::vector<std::uint8_t> b;
    putLE (b, (std::uint64_t) code, 2);
    putLE (b, (std::uint64_t) channels, 2);
    putLE (b, rate, 4);
    putLE (b, (std::uint64_t) rate * (std::uint64_t) blockAlign, 4);
    putLE (b, (std::uint64_t) blockAlign, 2);
    putLE (b, (std::uint64_t) bits, 2);
    return b;
}

/** An extensible format chunk body whose sub-format GUID starts with `subFormat`. */
inline std::vector<std::uint8_t> extensibleFmtBody (int subFormat, int channels, std::uint32_t rate, int bits, bool standardGuid = true)
{
    auto b = fmtBody (0xfffe, channels, rate, bits);
    putLE (b, 22, 2);                              // extension size
    putLE (b, (std::uint64_t) bits, 2);            // valid bits
    putLE (b, 0, 4);                               // channel mask
    putLE (b, (std::uint64_t) subFormat, 2);
    const std::uint8_t suffix[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    b.insert (b.end(), suffix, suffix + 14);
    if (! standardGuid)
        b.back() ^= 0xff;
    return b;
}

inline std::vector<std::uint8_t> int16Samples (std::initializer_list<int> values)
{
    std::vector<std::uint8_t> b;
    for (int v : values)
        putLE (b, (std::uint64_t) (std::uint16_t) (std::int16_t) v, 2);
    return b;
}

inline juce::String base64Of (const std::vector<std::uint8_t>& bytes)
{
    return juce::Base64::toBase64 (bytes.data(), bytes.size());
}

/** Files that each ended or froze the host through a short message from the page, in the order
    the page's messages could carry them. The reader must refuse them or read only what is there. */
struct ForgedWav
{
    const char* what;
    std::vector<std::uint8_t> bytes;
    int framesPresent;   // 0: refused
};

inline std::vector<ForgedWav> forgedWavs()
{
    const auto mono16 = chunk ("fmt ", fmtBody (1, 1, 44100, 16));
    const auto twoFrames = int16Samples ({ 16384, -16384 });
    std::vector<std::uint8_t> ds64;
    putLE (ds64, 0, 8);                        // RIFF size
    putLE (ds64, 8ull << 30, 8);               // data size: 8 GiB
    putLE (ds64, 0, 8);                        // sample count
    putLE (ds64, 0, 4);                        // table length
    return {
        { "a data chunk that claims 1 GiB and holds 4 bytes", riffFile ({ mono16, lyingChunk ("data", 1u << 30, twoFrames) }), 2 },
        { "a data chunk that claims 4 GiB and holds 4 bytes", riffFile ({ mono16, lyingChunk ("data", 0xffffffffu, twoFrames) }), 2 },
        { "an RF64 file whose ds64 chunk claims 8 GiB of data",
          riffFile ({ chunk ("ds64", ds64), mono16, lyingChunk ("data", 0xffffffffu, twoFrames) }, "RF64"), 0 },
        { "a frame of 6000 bytes (3000 channels)",
          riffFile ({ chunk ("fmt ", fmtBody (1, 3000, 44100, 16)), chunk ("data", std::vector<std::uint8_t> (12000, 0)) }), 0 },
        { "a frame of 5762 bytes (2881 channels)",
          riffFile ({ chunk ("fmt ", fmtBody (1, 2881, 44100, 16)), chunk ("data", std::vector<std::uint8_t> (5762, 0)) }), 0 },
        { "a smpl chunk after the data that claims 4 GiB", riffFile ({ mono16, chunk ("data", twoFrames), lyingChunk ("smpl", 0xfffffff0u, std::vector<std::uint8_t> (36, 1)) }), 2 },
        { "a cue chunk after the data that claims 4 GiB", riffFile ({ mono16, chunk ("data", twoFrames), lyingChunk ("cue ", 0xfffffff0u, std::vector<std::uint8_t> (4, 1)) }), 2 },
        { "a bext chunk before the data that claims 4 GiB", riffFile ({ mono16, lyingChunk ("bext", 0xfffffff0u, std::vector<std::uint8_t> (602, 0)), chunk ("data", twoFrames) }), 0 },
        { "a bext chunk before the format that claims 1 GiB", riffFile ({ lyingChunk ("bext", 1u << 30, std::vector<std::uint8_t> (602, 0)), mono16, chunk ("data", twoFrames) }), 0 },
        { "a format chunk that claims 4 GiB", riffFile ({ lyingChunk ("fmt ", 0xffffffffu, fmtBody (1, 1, 44100, 16)), chunk ("data", twoFrames) }), 0 },
    };
}
} // namespace tg::test
