/*
 * Tests the WAV reader and probe by building RIFF files in memory with the fixture helpers, then
 * checking what readWav, decodeWavBase64, probeWav and probeWavBase64 report. An accepted file
 * must give the stated channel count and rate, with each sample scaled to float. A refused file
 * must leave the caller's buffer and rate exactly as they were; untouchedMarker and the 12345 rate
 * sentinel make any change visible. The forged files from forgedWavs are decoded while a
 * MemoryCeiling is active. The probe is checked against a full read for every prefix of each file.
 */
#include <gtest/gtest.h>
#include "support/MemoryCeiling.h"
#include "support/WavFixtures.h"
#include "editor/WavCodec.h"
#include "editor/WavReader.h"

#include <cstring>

using namespace tg;
using namespace tg::test;

namespace
{
// The size handed to MemoryCeiling in the forged-size test: 64 << 20 = 67,108,864 bytes, that is
// 64 MiB.
constexpr std::size_t ceilingHeadroom = 64u << 20;

// Copies each float's bit pattern into a 32-bit integer with memcpy and appends it through putLE
// with a width of 4, so a data chunk holds raw float samples such as 0.25f bit for bit.
std::vector<std::uint8_t> floatSamples (std::initializer_list<float> values)
{
    std::vector<std::uint8_t> b;
    for (float v : values)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        putLE (b, bits, 4);
    }
    return b;
}

// The cast to uint32 and the mask keep the low 24 bits of the two's-complement value, so -1
// becomes 0xffffff and -0x800000 becomes 0x800000; putLE then writes three bytes per sample.
std::vector<std::uint8_t> int24Samples (std::initializer_list<int> values)
{
    std::vector<std::uint8_t> b;
    for (int v : values)
        putLE (b, (std::uint64_t) (std::uint32_t) v & 0xffffffu, 3);
    return b;
}

// A zeroed buffer of 3 channels by 5 samples with 0.75 in its last slot (channel 2, sample 4). A
// refused read must leave both this shape and this value, so any resize or write by a failing call
// shows.
juce::AudioBuffer<float> untouchedMarker()
{
    juce::AudioBuffer<float> b (3, 5);
    b.clear();
    b.setSample (2, 4, 0.75f);
    return b;
}
} // namespace

// Each forged file goes through the base64 path and must not throw. A file with no whole frame
// must fail and leave buffer and rate alone. Any other file must succeed at 44100 Hz with one
// channel and exactly framesPresent frames, whichever size its headers claim.
TEST (WavReader, ForgedSizesAreReadOnlyAsFarAsTheBytesGo)
{
    MemoryCeiling ceiling (ceilingHeadroom);
    // Stops the test if the ceiling is not in effect, before any forged file is decoded.
    ASSERT_TRUE (ceiling.isActive());
    for (const auto& forged : forgedWavs())
    {
        SCOPED_TRACE (forged.what);
        auto buffer = untouchedMarker();
        // A sentinel that no case produces; seeing it unchanged shows a failed decode wrote no
        // rate.
        double rate = 12345.0;
        bool ok = false;
        EXPECT_NO_THROW (ok = decodeWavBase64 (base64Of (forged.bytes), buffer, rate));
        if (forged.framesPresent == 0)
        {
            EXPECT_FALSE (ok);
            EXPECT_EQ (buffer.getNumSamples(), 5);
            EXPECT_EQ (buffer.getSample (2, 4), 0.75f);
            EXPECT_EQ (rate, 12345.0);
            continue;
        }
        EXPECT_TRUE (ok);
        EXPECT_EQ (rate, 44100.0);
        // Checked before reading samples, so getSample is never asked for a frame that is not
        // there; the continue skips the sample checks for this file.
        if (buffer.getNumChannels() != 1 || buffer.getNumSamples() != forged.framesPresent)
        {
            ADD_FAILURE() << buffer.getNumChannels() << " channels of " << buffer.getNumSamples() << " frames";
            continue;
        }
        EXPECT_EQ (buffer.getSample (0, 0), 0.5f);
        EXPECT_EQ (buffer.getSample (0, 1), -0.5f);
    }
}

TEST (WavReader, ReadsTheFormatsThePageAndTheStretchWrite)
{
    struct Case { const char* what; std::vector<std::uint8_t> file; int channels; double rate; std::vector<float> interleaved; };
    // Expected samples are listed interleaved, frame by frame. 16-bit values are divided by 32768,
    // so 8192 gives 0.25 and -32768 gives -1.0. 24-bit values are divided by 8388608, so 0x400000
    // gives 0.5. In the last case three 16-bit samples in stereo make one frame and a half, so
    // only 8192 and 16384 remain.
    const Case cases[] = {
        { "16-bit mono", riffFile ({ chunk ("fmt ", fmtBody (1, 1, 22050, 16)), chunk ("data", int16Samples ({ 0, 32767, -32768, 8192 })) }),
          1, 22050.0, { 0.0f, 32767.0f / 32768.0f, -1.0f, 0.25f } },
        { "24-bit stereo", riffFile ({ chunk ("fmt ", fmtBody (1, 2, 48000, 24)), chunk ("data", int24Samples ({ 0x400000, -0x800000, 0x7fffff, -1 })) }),
          2, 48000.0, { 0.5f, -1.0f, 8388607.0f / 8388608.0f, -1.0f / 8388608.0f } },
        { "32-bit float", riffFile ({ chunk ("fmt ", fmtBody (3, 1, 96000, 32)), chunk ("data", floatSamples ({ 0.25f, -1.75f })) }),
          1, 96000.0, { 0.25f, -1.75f } },
        { "extensible 16-bit with three channels", riffFile ({ chunk ("fmt ", extensibleFmtBody (1, 3, 44100, 16)), chunk ("data", int16Samples ({ 16384, 0, -16384 })) }),
          3, 44100.0, { 0.5f, 0.0f, -0.5f } },
        { "extensible float", riffFile ({ chunk ("fmt ", extensibleFmtBody (3, 1, 8000, 32)), chunk ("data", floatSamples ({ 0.125f })) }),
          1, 8000.0, { 0.125f } },
        { "eight channels", riffFile ({ chunk ("fmt ", fmtBody (1, 8, 44100, 16)), chunk ("data", int16Samples ({ 1, 2, 3, 4, 5, 6, 7, 8 })) }),
          8, 44100.0, { 1 / 32768.0f, 2 / 32768.0f, 3 / 32768.0f, 4 / 32768.0f, 5 / 32768.0f, 6 / 32768.0f, 7 / 32768.0f, 8 / 32768.0f } },
        { "chunks around the format and the data are stepped over, odd sizes padded",
          riffFile ({ chunk ("LIST", { 'I', 'N', 'F', 'O' }), chunk ("JUNK", { 1, 2, 3, 0 }), chunk ("fmt ", fmtBody (1, 1, 44100, 16)),
                      chunk ("cue ", { 9, 9, 9, 0 }), chunk ("data", int16Samples ({ 16384 })), chunk ("smpl", { 7 }) }),
          1, 44100.0, { 0.5f } },
        { "a format chunk longer than 16 bytes", riffFile ({ chunk ("fmt ", [] { auto b = fmtBody (1, 1, 44100, 16); b.push_back (0); b.push_back (0); return b; }()),
                                                           chunk ("data", int16Samples ({ -16384 })) }),
          1, 44100.0, { -0.5f } },
        { "data before the format", riffFile ({ chunk ("data", int16Samples ({ 8192, 16384 })), chunk ("fmt ", fmtBody (1, 2, 44100, 16)) }),
          2, 44100.0, { 0.25f, 0.5f } },
        { "a part frame at the end is left out", riffFile ({ chunk ("fmt ", fmtBody (1, 2, 44100, 16)), chunk ("data", int16Samples ({ 8192, 16384, 99 })) }),
          2, 44100.0, { 0.25f, 0.5f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioBuffer<float> buffer;
        double rate = 0.0;
        ASSERT_TRUE (readWav (c.file.data(), c.file.size(), buffer, rate));
        EXPECT_EQ (rate, c.rate);
        ASSERT_EQ (buffer.getNumChannels(), c.channels);
        ASSERT_EQ ((size_t) (buffer.getNumSamples() * c.channels), c.interleaved.size());
        // Index i maps to channel i % channels and frame i / channels; with 2 channels, i = 3 is
        // channel 1 of frame 1.
        for (size_t i = 0; i < c.interleaved.size(); ++i)
            EXPECT_EQ (buffer.getSample ((int) i % c.channels, (int) i / c.channels), c.interleaved[i]) << "sample " << i;
    }
}

TEST (WavReader, RefusesWhatThePageNeverWrites)
{
    // Eighteen 16-bit samples make 36 bytes, which is two whole nine-channel frames (18 bytes
    // each), so the nine-channel case is refused for its channel count alone and not for a part
    // frame.
    const auto data = chunk ("data", int16Samples ({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18 }));
    const auto ok = riffFile ({ chunk ("fmt ", fmtBody (1, 1, 44100, 16)), data });
    struct Case { const char* what; std::vector<std::uint8_t> file; };
    // Every refusal must leave the marker buffer and the sentinel rate as they were. With a
    // 12-byte RIFF header, 8-byte chunk headers and a 16-byte format body, the format chunk spans
    // bytes 12 to 35 and the first sample starts at 44. So a cut at 30 falls inside the format,
    // and a cut at 45 falls inside the first 2-byte frame.
    const Case cases[] = {
        { "nine channels", riffFile ({ chunk ("fmt ", fmtBody (1, 9, 44100, 16)), data }) },
        { "no channels", riffFile ({ chunk ("fmt ", fmtBody (1, 0, 44100, 16, 2)), data }) },
        { "8-bit samples", riffFile ({ chunk ("fmt ", fmtBody (1, 1, 44100, 8)), data }) },
        { "32-bit integer samples", riffFile ({ chunk ("fmt ", fmtBody (1, 1, 44100, 32)), data }) },
        { "64-bit float samples", riffFile ({ chunk ("fmt ", fmtBody (3, 1, 44100, 64)), data }) },
        { "16-bit float samples", riffFile ({ chunk ("fmt ", fmtBody (3, 1, 44100, 16)), data }) },
        { "A-law", riffFile ({ chunk ("fmt ", fmtBody (6, 1, 44100, 8)), data }) },
        { "a block align that disagrees with the frame", riffFile ({ chunk ("fmt ", fmtBody (1, 2, 44100, 16, 2)), data }) },
        { "a rate of 0", riffFile ({ chunk ("fmt ", fmtBody (1, 1, 0, 16)), data }) },
        { "an extensible chunk with a foreign GUID", riffFile ({ chunk ("fmt ", extensibleFmtBody (1, 1, 44100, 16, false)), data }) },
        { "an extensible chunk cut short", riffFile ({ chunk ("fmt ", [] { auto b = extensibleFmtBody (1, 1, 44100, 16); b.resize (30); return b; }()), data }) },
        { "a format chunk of 14 bytes", riffFile ({ chunk ("fmt ", [] { auto b = fmtBody (1, 1, 44100, 16); b.resize (14); return b; }()), data }) },
        { "no format chunk", riffFile ({ data }) },
        { "no data chunk", riffFile ({ chunk ("fmt ", fmtBody (1, 1, 44100, 16)) }) },
        { "an empty data chunk", riffFile ({ chunk ("fmt ", fmtBody (1, 1, 44100, 16)), chunk ("data", {}) }) },
        { "less than one frame of data", riffFile ({ chunk ("fmt ", fmtBody (1, 2, 44100, 16)), chunk ("data", { 1, 2 }) }) },
        { "big-endian RIFX", riffFile ({ chunk ("fmt ", fmtBody (1, 1, 44100, 16)), data }, "RIFX") },
        { "a RIFF that is no WAVE", riffFile ({ chunk ("fmt ", fmtBody (1, 1, 44100, 16)), data }, "RIFF", "AVI ") },
        { "the header alone", std::vector<std::uint8_t> (ok.begin(), ok.begin() + 12) },
        { "cut inside the format chunk", std::vector<std::uint8_t> (ok.begin(), ok.begin() + 30) },
        { "cut before the data's first frame", std::vector<std::uint8_t> (ok.begin(), ok.begin() + 45) },
        { "nothing", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto buffer = untouchedMarker();
        double rate = 12345.0;
        EXPECT_FALSE (readWav (c.file.data(), c.file.size(), buffer, rate));
        EXPECT_EQ (buffer.getNumChannels(), 3);
        EXPECT_EQ (buffer.getSample (2, 4), 0.75f);
        EXPECT_EQ (rate, 12345.0);
    }
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    // Reading the uncut file succeeds, so each refusal above comes from what its case changed.
    EXPECT_TRUE (readWav (ok.data(), ok.size(), buffer, rate)) << "the file the cases were made from";
}

TEST (WavReader, ABufferOfTheSameShapeIsFilledInPlace)
{
    const auto file = riffFile ({ chunk ("fmt ", fmtBody (1, 1, 44100, 16)), chunk ("data", int16Samples ({ 16384, -16384 })) });
    // The buffer already has the file's shape of 1 channel by 2 frames; comparing the channel
    // pointer before and after shows the read wrote into the existing storage.
    juce::AudioBuffer<float> buffer (1, 2);
    const float* before = buffer.getReadPointer (0);
    double rate = 0.0;
    ASSERT_TRUE (readWav (file.data(), file.size(), buffer, rate));
    EXPECT_EQ (buffer.getReadPointer (0), before);
    EXPECT_EQ (buffer.getSample (0, 1), -0.5f);
}

// For each prefix length from 0 to the whole file, probeWav sees only that prefix but is told the
// full size. It may ask for more bytes only while some are missing. Once it answers, its verdict
// must match readWav on the whole file, and a readable shape must equal what readWav produced. The
// base64 probe of the whole text must give the same verdict.
TEST (WavProbe, TheHeadersAloneTellWhatTheWholeFileGives)
{
    const auto mono = chunk ("fmt ", fmtBody (1, 1, 44100, 16));
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> files = {
        { "plain", riffFile ({ mono, chunk ("data", int16Samples ({ 1, 2, 3, 4 })) }) },
        { "stereo 24-bit", riffFile ({ chunk ("fmt ", fmtBody (1, 2, 48000, 24)), chunk ("data", int24Samples ({ 1, 2, 3, 4, 5, 6 })) }) },
        { "a long chunk before the format", riffFile ({ chunk ("LIST", std::vector<std::uint8_t> (3000, 7)), mono, chunk ("data", int16Samples ({ 1 })) }) },
        { "data before the format", riffFile ({ chunk ("data", int16Samples ({ 1, 2 })), mono }) },
        { "no data", riffFile ({ mono }) },
        { "nine channels", riffFile ({ chunk ("fmt ", fmtBody (1, 9, 44100, 16)), chunk ("data", int16Samples ({ 1 })) }) },
    };
    for (const auto& forged : forgedWavs())
        files.push_back ({ forged.what, forged.bytes });

    for (const auto& [what, file] : files)
    {
        SCOPED_TRACE (what);
        juce::AudioBuffer<float> whole;
        double rate = 0.0;
        const bool readable = readWav (file.data(), file.size(), whole, rate);
        for (std::size_t prefix = 0; prefix <= file.size(); ++prefix)
        {
            WavShape shape;
            const auto probe = probeWav (file.data(), prefix, file.size(), shape);
            if (probe == WavProbe::needsMore)
            {
                EXPECT_LT (prefix, file.size()) << "every byte at hand is always enough";
                continue;
            }
            ASSERT_EQ (probe == WavProbe::readable, readable) << "from " << prefix << " bytes";
            if (readable)
            {
                EXPECT_EQ (shape.channels, whole.getNumChannels());
                EXPECT_EQ (shape.frames, whole.getNumSamples());
                EXPECT_EQ (shape.sampleRate, rate);
            }
        }
        WavShape shape;
        const auto fromText = probeWavBase64 (base64Of (file), shape);
        EXPECT_EQ (fromText, readable ? WavProbe::readable : WavProbe::unreadable);
    }
}

TEST (WavProbe, TextThatIsNoWholeBase64IsToldAtOnceOnlyWhereTheHeadersAre)
{
    // 120000 data bytes make a long text, so its last groups lie far past the headers.
    const auto file = riffFile ({ chunk ("fmt ", fmtBody (1, 1, 44100, 16)), chunk ("data", std::vector<std::uint8_t> (120000, 1)) });
    const auto text = base64Of (file);
    WavShape shape;
    // Base64 comes in groups of four characters; dropping one leaves a length that is no multiple
    // of four.
    EXPECT_EQ (probeWavBase64 (text.dropLastCharacters (1), shape), WavProbe::unreadable) << "not whole groups";
    EXPECT_EQ (probeWavBase64 ("!!!!" + text.substring (4), shape), WavProbe::unreadable) << "a bad header";
    // A bad character far behind the headers is found by the full decode, not the probe.
    const auto badTail = text.substring (0, text.length() - 8) + "!!!!" + text.getLastCharacters (4);
    EXPECT_EQ (probeWavBase64 (badTail, shape), WavProbe::readable);
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    EXPECT_FALSE (decodeWavBase64 (badTail, buffer, rate));
}
