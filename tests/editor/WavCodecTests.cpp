/*
 * Checks the WAV code three ways: the 16-bit PCM header and sample conversion of writeCaptureWav,
 * the refusals of decodeWavBase64 and its decoding of integer WAVs from JUCE's own writer, and a
 * float round trip through encodeWavBase64. le32, le16 and tagAt read fields and four-character
 * tags straight from the bytes, so header checks do not lean on the code under test.
 * writeWithFormat makes files in other formats and widths, findChunk walks the RIFF chunks to find
 * fmt wherever an encoder put it, and ramp makes nonzero samples that differ per channel.
 */
#include <gtest/gtest.h>
#include "editor/WavCodec.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
std::uint32_t le32 (const std::vector<std::uint8_t>& b, size_t at)
{
    // Least significant byte first; the caller must ensure at + 3 is inside the vector.
    return (std::uint32_t) b[at] | ((std::uint32_t) b[at + 1] << 8) | ((std::uint32_t) b[at + 2] << 16) | ((std::uint32_t) b[at + 3] << 24);
}

std::uint16_t le16 (const std::vector<std::uint8_t>& b, size_t at)
{
    return (std::uint16_t) (b[at] | (b[at + 1] << 8));
}

std::string tagAt (const std::vector<std::uint8_t>& b, size_t at)
{
    return std::string (b.begin() + (long) at, b.begin() + (long) at + 4);
}

// Returns an empty block when the format cannot make a writer for these settings.
juce::MemoryBlock writeWithFormat (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    juce::MemoryBlock block;
    auto* stream = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
    {
        // When no writer is created the stream is not taken over, so it is deleted here.
        delete stream;
        return {};
    }
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // Destroying the writer flushes it and finishes the header, so the block is complete only
    // after this.
    writer.reset();
    return block;
}

// Offset of a RIFF chunk's contents, or -1.
long findChunk (const std::vector<std::uint8_t>& file, const char* tag)
{
    // Chunks start after the RIFF tag, its size and the WAVE tag.
    size_t at = 12;
    while (at + 8 <= file.size())
    {
        const auto size = le32 (file, at + 4);
        if (std::memcmp (file.data() + at, tag, 4) == 0)
            return (long) at + 8;
        // Chunk bodies are padded to even length: a 17-byte body takes 8 + 17 + 1 bytes.
        at += 8 + size + (size & 1);
    }
    return -1;
}

juce::String toBase64 (const void* data, size_t size) { return juce::Base64::toBase64 (data, size); }

juce::AudioBuffer<float> ramp (int channels, int frames)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, std::sin (0.01f * (float) (i + 1) * (float) (c + 1)) * 0.9f);
    return audio;
}
} // namespace

TEST (CaptureWav, HeaderSizesFollowChannelsFramesAndRate)
{
    struct Case { int channels; size_t frames; double rate; std::uint32_t rateField; std::uint32_t byteRate; };
    const Case cases[] = {
        { 2, 44100, 44100.0, 44100, 176400 },                                       // one second of stereo
        { 1, 10, 48000.7, 48000, (std::uint32_t) (1 * 48000.7 * 2) },               // rate truncated, byte rate from the double
        { 2, 3, 48000.7, 48000, (std::uint32_t) (2 * 48000.7 * 2) },
        { 6, 7, 96000.0, 96000, 6 * 96000 * 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, " << c.frames << " frames at " << c.rate);
        const std::vector<std::vector<float>> audio ((size_t) c.channels, std::vector<float> (c.frames, 0.1f));
        const auto file = tg::writeCaptureWav (audio, c.rate);
        // Two bytes per 16-bit sample.
        const auto dataSize = (std::uint32_t) (c.frames * (size_t) c.channels * 2);
        // A fixed 44-byte header: 12 for RIFF, 24 for fmt and 8 for the data header.
        ASSERT_EQ (file.size(), 44u + dataSize);
        EXPECT_EQ (tagAt (file, 0), "RIFF");
        EXPECT_EQ (le32 (file, 4), dataSize + 36);
        EXPECT_EQ (tagAt (file, 8), "WAVE");
        EXPECT_EQ (tagAt (file, 12), "fmt ");
        EXPECT_EQ (le32 (file, 16), 16u);
        EXPECT_EQ (le16 (file, 20), 1u);
        EXPECT_EQ (le16 (file, 22), (std::uint16_t) c.channels);
        EXPECT_EQ (le32 (file, 24), c.rateField);
        EXPECT_EQ (le32 (file, 28), c.byteRate);
        EXPECT_EQ (le16 (file, 32), (std::uint16_t) (c.channels * 2));
        EXPECT_EQ (le16 (file, 34), 16u);
        EXPECT_EQ (tagAt (file, 36), "data");
        EXPECT_EQ (le32 (file, 40), dataSize);
    }
}

TEST (CaptureWav, OneSecondOfStereoAt44100IsTheKnownFileSize)
{
    const std::vector<std::vector<float>> audio (2, std::vector<float> (44100, 0.0f));
    const auto file = tg::writeCaptureWav (audio, 44100.0);
    // 176400 bytes of samples plus the 44-byte header.
    EXPECT_EQ (file.size(), 176444u);
    EXPECT_EQ (le32 (file, 4), 176436u);
    EXPECT_EQ (le32 (file, 28), 176400u);
    EXPECT_EQ (le16 (file, 32), 4u);
    EXPECT_EQ (le32 (file, 40), 176400u);
}

TEST (CaptureWav, SamplesAreClampedScaledRoundedAndInterleaved)
{
    struct Case { float in; std::int16_t out; };
    // Scaled by 32767 and rounded: 0.5 gives 16383.5, which goes to 16384, and -1 gives -32767,
    // never -32768.
    const Case cases[] = {
        { 1.5f, 32767 }, { 1.0f, 32767 }, { -2.0f, -32767 }, { -1.0f, -32767 },
        { 0.5f, 16384 }, { -0.5f, -16384 }, { 0.25f, 8192 }, { 0.0f, 0 },
        { std::numeric_limits<float>::infinity(), 32767 }, { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    std::vector<float> left, right;
    for (const auto& c : cases)
    {
        left.push_back (c.in);
        // -0.25 times 32767 is -8191.75, which rounds to -8192.
        right.push_back (-0.25f);
    }
    const auto file = tg::writeCaptureWav ({ left, right }, 44100.0);
    // Each stereo frame takes four bytes.
    ASSERT_EQ (file.size(), 44u + std::size (cases) * 4);
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (testing::Message() << "input " << cases[i].in);
        // Frame i starts at 44 + 4i with the first channel.
        EXPECT_EQ ((std::int16_t) le16 (file, 44 + i * 4), cases[i].out);
        EXPECT_EQ ((std::int16_t) le16 (file, 44 + i * 4 + 2), -8192); // the second channel follows in the same frame
    }
}

TEST (CaptureWav, NoChannelsGivesAHeaderOnly)
{
    const auto file = tg::writeCaptureWav ({}, 44100.0);
    ASSERT_EQ (file.size(), 44u);
    EXPECT_EQ (le16 (file, 22), 0u);
    EXPECT_EQ (le32 (file, 40), 0u);
}

TEST (WavBase64, RefusedInputsLeaveBufferAndRateUntouched)
{
    juce::AudioBuffer<float> mono (1, 64);
    mono.clear();
    juce::AiffAudioFormat aiff;
    const auto aiffFile = writeWithFormat (aiff, mono, 44100.0, 16);
    ASSERT_GT (aiffFile.getSize(), 0u);
    // One channel with no frames.
    const auto noFrames = tg::writeCaptureWav ({ std::vector<float>() }, 44100.0);
    // An MPEG audio frame header followed by padding: a real MP3 frame, but not a WAV.
    std::vector<std::uint8_t> mp3 (417, 0);
    mp3[0] = 0xff; mp3[1] = 0xfb; mp3[2] = 0x90; mp3[3] = 0x64;
    const auto validWav = tg::writeCaptureWav ({ std::vector<float> (8, 0.5f) }, 22050.0);
    const auto validText = toBase64 (validWav.data(), validWav.size());

    struct Case { const char* what; juce::String text; };
    const Case cases[] = {
        { "character outside the alphabet", validText.substring (0, 8) + "*" + validText.substring (9) },
        { "whitespace inside", validText.substring (0, 12) + " " + validText.substring (12) },
        { "cut inside a group", validText.dropLastCharacters (1) },
        { "empty text", {} },
        { "WAV without frames", toBase64 (noFrames.data(), noFrames.size()) },
        { "AIFF file", toBase64 (aiffFile.getData(), aiffFile.getSize()) },
        { "MP3 frame", toBase64 (mp3.data(), mp3.size()) },
        { "header cut short", toBase64 (validWav.data(), 30) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioBuffer<float> buffer (3, 5);
        buffer.clear();
        // A marked sample and an odd rate show whether a failed decode wrote anything.
        buffer.setSample (2, 4, 0.75f);
        double rate = 12345.0;
        EXPECT_FALSE (tg::decodeWavBase64 (c.text, buffer, rate));
        EXPECT_EQ (buffer.getNumChannels(), 3);
        EXPECT_EQ (buffer.getNumSamples(), 5);
        EXPECT_EQ (buffer.getSample (2, 4), 0.75f);
        EXPECT_EQ (rate, 12345.0);
    }
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    // The source decodes, so each failure above comes from its cut or change.
    EXPECT_TRUE (tg::decodeWavBase64 (validText, buffer, rate)) << "the valid file the cases were cut from";
}

TEST (WavBase64, IntegerWavsOfAnyWidthDecodeToFloatsWithTheirRate)
{
    const auto audio = ramp (2, 300);
    juce::WavAudioFormat wav;
    struct Case { int bits; double rate; float tolerance; };
    // Each tolerance is about one quantisation step of its width.
    const Case cases[] = { { 16, 44100.0, 1.0f / 32767.0f }, { 24, 48000.0, 1.0f / 8388607.0f }, { 32, 96000.0, 1.0e-6f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bits << "-bit");
        const auto file = writeWithFormat (wav, audio, c.rate, c.bits);
        // More than the 44-byte header, so samples were written.
        ASSERT_GT (file.getSize(), 44u);
        juce::AudioBuffer<float> decoded;
        double rate = 0.0;
        ASSERT_TRUE (tg::decodeWavBase64 (toBase64 (file.getData(), file.getSize()), decoded, rate));
        EXPECT_EQ (rate, c.rate);
        ASSERT_EQ (decoded.getNumChannels(), 2);
        ASSERT_EQ (decoded.getNumSamples(), 300);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 300; ++i)
            {
                ASSERT_NEAR (decoded.getSample (ch, i), audio.getSample (ch, i), c.tolerance) << ch << ":" << i;
                ASSERT_LE (std::abs (decoded.getSample (ch, i)), 1.0f);
            }
    }
}

TEST (WavBase64, EncodedFloatWavDecodesBitForBit)
{
    struct Case { int channels; int frames; double rate; };
    const Case cases[] = { { 1, 1, 8000.0 }, { 2, 1000, 44100.0 }, { 3, 257, 96000.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels at " << c.rate);
        auto audio = ramp (c.channels, c.frames);
        audio.setSample (0, 0, 1.75f); // float files keep values beyond full scale
        const auto text = tg::encodeWavBase64 (audio, c.rate);
        ASSERT_TRUE (text.isNotEmpty());

        juce::MemoryOutputStream raw;
        ASSERT_TRUE (juce::Base64::convertFromBase64 (raw, text));
        const auto* begin = static_cast<const std::uint8_t*> (raw.getData());
        const auto fmt = findChunk ({ begin, begin + raw.getDataSize() }, "fmt ");
        ASSERT_GE (fmt, 0);
        const auto* chunk = begin + fmt;
        // The format code is the first little-endian field of the fmt body.
        const std::uint16_t formatCode = (std::uint16_t) (chunk[0] | (chunk[1] << 8));
        // Bits per sample sit at offset 14 of the fmt body.
        EXPECT_EQ (chunk[14], 32) << "bits per sample";
        if (formatCode == 0xfffe)
            EXPECT_EQ (chunk[24], 3) << "extensible chunk with the float sub-format";
        else
            EXPECT_EQ (formatCode, 3);

        juce::AudioBuffer<float> decoded;
        double rate = 0.0;
        ASSERT_TRUE (tg::decodeWavBase64 (text, decoded, rate));
        EXPECT_EQ (rate, c.rate);
        ASSERT_EQ (decoded.getNumChannels(), c.channels);
        ASSERT_EQ (decoded.getNumSamples(), c.frames);
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (std::memcmp (decoded.getReadPointer (ch), audio.getReadPointer (ch), sizeof (float) * (size_t) c.frames), 0) << "channel " << ch;
    }
}
