/*
 * Converts audio between base64 text, WAV bytes and sample buffers. Decoding turns the text into
 * bytes and hands them to `readWav`. Probing decodes only the start of the text and gives
 * `probeWav` the file's full length, worked out from the text length alone. Encoding goes through
 * the framework's WAV writer with 32-bit samples. `writeCaptureWav` builds a 16-bit PCM file by
 * hand with the little-endian append helpers.
 */
#include "editor/WavCodec.h"
#include "editor/WavReader.h"
#include "engine/Pcm16.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>

namespace tg
{
bool decodeWavBase64 (const juce::String& base64, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    juce::MemoryOutputStream decoded (256);
    if (! juce::Base64::convertFromBase64 (decoded, base64))
        return false;
    return readWav (decoded.getData(), decoded.getDataSize(), buffer, sampleRate);
}

WavProbe probeWavBase64 (const juce::String& base64, WavShape& shape)
{
    constexpr int prefixChars = 65536;
    // Each four characters decode to three bytes, less one per trailing '='; for example, 8
    // characters ending "==" give 8 / 4 × 3 − 2 = 4 bytes.
    const auto length = (std::size_t) base64.getNumBytesAsUTF8();
    if (length % 4 != 0)
        return WavProbe::unreadable;
    const auto* text = base64.toRawUTF8();
    std::size_t padding = 0;
    if (length >= 4)
        padding = (text[length - 1] == '=' ? 1u : 0u) + (text[length - 2] == '=' ? 1u : 0u);
    const auto totalBytes = length / 4 * 3 - padding;

    juce::MemoryOutputStream head (3 * prefixChars / 4);
    // 65536 characters is a whole number of four-character groups and decodes to at most 49152
    // bytes, which is enough for the headers without decoding the samples.
    const auto prefix = length <= (std::size_t) prefixChars ? base64 : juce::String (text, (std::size_t) prefixChars);
    if (! juce::Base64::convertFromBase64 (head, prefix))
        return WavProbe::unreadable;
    return probeWav (head.getData(), head.getDataSize(), totalBytes, shape);
}

juce::String encodeWavBase64 (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    auto stream = std::make_unique<juce::MemoryOutputStream> (256);
    auto* bytes = stream.get();
    juce::WavAudioFormat wav;
    const auto layout = juce::AudioChannelSet::canonicalChannelSet (buffer.getNumChannels());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, layout, 32, {}, 0));
    if (writer == nullptr)
        return {};
    // `bytes` still points into the stream after ownership passes, so the encoded data can be read
    // from it below.
    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
        return {};
    // The writer is flushed so the stream holds everything it has written before the bytes are
    // encoded.
    writer->flush();
    auto text = juce::Base64::toBase64 (bytes->getData(), bytes->getDataSize());
    // The writer is reset only after encoding, because it owns and deletes the stream that `bytes`
    // points into.
    writer.reset();
    return text;
}

void appendTag (std::vector<std::uint8_t>& out, const char (&tag)[5])
{
    out.insert (out.end(), tag, tag + 4);
}

void appendLE16 (std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back ((std::uint8_t) (value & 0xff));
    out.push_back ((std::uint8_t) (value >> 8));
}

void appendLE32 (std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back ((std::uint8_t) ((value >> shift) & 0xff));
}

std::vector<std::uint8_t> writeCaptureWav (const std::vector<std::vector<float>>& channels, double sampleRate)
{
    // A rate that is not finite or is negative is stored as 0.
    if (! std::isfinite (sampleRate) || sampleRate < 0.0)
        sampleRate = 0.0;
    const auto numChannels = (std::uint64_t) channels.size();
    const auto frames = channels.empty() ? std::uint64_t { 0 } : (std::uint64_t) channels.front().size();
    // With 2 channels of 1000 frames, for example, there are 4000 data bytes, and the RIFF size
    // below is 4036: the file is 44 header bytes plus the data, minus the 8 bytes before the size
    // field is counted.
    const auto dataSize = frames * numChannels * 2;

    std::vector<std::uint8_t> out;
    out.reserve ((size_t) (44 + dataSize));

    // Size fields keep only their low 32 bits, as the format has no room for more.
    appendTag (out, "RIFF");
    appendLE32 (out, (std::uint32_t) (dataSize + 36));
    appendTag (out, "WAVE");
    appendTag (out, "fmt ");
    // The format body is 16 bytes: format code 1 (PCM), the channel count, the rate, then a byte
    // rate of channels × rate × 2 (2 × 48000 × 2 = 192000), a block align of 4 for stereo, and 16
    // bits per sample.
    appendLE32 (out, 16);
    appendLE16 (out, 1);
    appendLE16 (out, (std::uint16_t) numChannels);
    appendLE32 (out, (std::uint32_t) (std::uint64_t) sampleRate);
    appendLE32 (out, (std::uint32_t) (std::uint64_t) ((double) numChannels * sampleRate * 2.0));
    appendLE16 (out, (std::uint16_t) (numChannels * 2));
    appendLE16 (out, 16);
    appendTag (out, "data");
    appendLE32 (out, (std::uint32_t) dataSize);

    // Samples are written interleaved, one frame at a time, with all channels of a frame before
    // the next frame.
    for (std::uint64_t frame = 0; frame < frames; ++frame)
    {
        for (const auto& channel : channels)
        {
            // A channel shorter than the first is padded with silence rather than read past its end.
            const float sample = frame < channel.size() ? channel[(size_t) frame] : 0.0f;
            appendLE16 (out, (std::uint16_t) toPcm16 (sample));
        }
    }
    return out;
}
} // namespace tg
