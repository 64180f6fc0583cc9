/*
 * Keeps a kit's pads either as built-in one-shot names or as 16-bit WAV bytes, and turns them back
 * into playable sounds. `describePad` chooses the form for a loaded sample, reusing an existing
 * pad's bytes when the encoded file is identical. `padsWithinCap` picks the pads a project keeps
 * under a byte cap, counting each distinct file once. `decodeSavedKit` decodes each name or file
 * once and shares the result among its pads. `setPad` and `removePad` keep at most one pad per
 * note.
 */
#include "engine/SavedKit.h"

#include "editor/WavCodec.h"
#include "editor/WavReader.h"
#include "engine/EmbeddedOneShots.h"
#include "engine/Pcm16.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>

namespace tg
{
namespace
{
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    // Empty blocks compare equal without their data pointers being read.
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

} // namespace

void SavedKit::setPad (SavedPad pad)
{
    // Replacing a pad in place keeps the kit's loading order, which the byte cap relies on to
    // decide which pads stay.
    for (auto& p : pads)
        if (p.note == pad.note)
        {
            p = std::move (pad);
            return;
        }
    pads.push_back (std::move (pad));
}

void SavedKit::removePad (int note)
{
    pads.erase (std::remove_if (pads.begin(), pads.end(), [note] (const SavedPad& p) { return p.note == note; }), pads.end());
}

juce::MemoryBlock writePcm16Wav (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const int channels = buffer.getNumChannels();
    const int frames = buffer.getNumSamples();
    // Rounds the rate to whole hertz within the 32-bit header field; a rate that is not a number
    // becomes 0.
    const auto rate = (std::uint32_t) std::clamp (std::isfinite (sampleRate) ? std::llround (sampleRate) : 0LL, 0LL,
                                                  (long long) std::numeric_limits<std::uint32_t>::max());
    // Each sample takes two bytes, so 1000 stereo frames need 4000 data bytes; the RIFF size below
    // adds the 36 header bytes that follow it.
    const auto dataBytes = (std::uint32_t) ((std::size_t) frames * (std::size_t) channels * 2u);

    std::vector<std::uint8_t> out;
    out.reserve (44u + dataBytes);
    appendTag (out, "RIFF");
    appendLE32 (out, 36u + dataBytes);
    appendTag (out, "WAVE");
    appendTag (out, "fmt ");
    appendLE32 (out, 16);
    appendLE16 (out, 1);
    appendLE16 (out, (std::uint16_t) channels);
    appendLE32 (out, rate);
    // Byte rate and block align: 44100 Hz stereo gives 176400 bytes a second and 4 bytes a frame.
    appendLE32 (out, rate * (std::uint32_t) channels * 2u);
    appendLE16 (out, (std::uint16_t) (channels * 2));
    appendLE16 (out, 16);
    appendTag (out, "data");
    appendLE32 (out, dataBytes);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            appendLE16 (out, (std::uint16_t) toPcm16 (buffer.getSample (c, i)));
    return juce::MemoryBlock (out.data(), out.size());
}

std::optional<SavedPad> describePad (int note, const juce::AudioBuffer<float>& buffer, double sampleRate, int chokeGroup,
                                     const SavedKit& kit)
{
    // The page's pads are mono or stereo one-shots; a WAV holds at most 8 channels and a rate
    // in whole hertz.
    if (buffer.getNumChannels() < 1 || buffer.getNumChannels() > largestPadChannels || buffer.getNumSamples() < 2
        || ! std::isfinite (sampleRate) || sampleRate < 1.0 || sampleRate > 4.0e9)
        return std::nullopt;

    SavedPad pad;
    pad.note = note;
    pad.chokeGroup = chokeGroup;
    pad.channels = buffer.getNumChannels();
    // When `findScaledOneShot` finds a match, the pad keeps only its name and gain and stores no
    // audio.
    if (const auto oneShot = findScaledOneShot (buffer, sampleRate))
    {
        pad.oneShot = oneShot->name;
        pad.gain = oneShot->gain;
        return pad;
    }

    // Otherwise the encoded file is compared byte for byte with every existing pad's file, so
    // identical audio shares one block, which the cap then counts only once.
    auto wav = writePcm16Wav (buffer, sampleRate);
    for (const auto& other : kit.pads)
        if (other.wav != nullptr && sameBytes (*other.wav, wav))
        {
            pad.wav = other.wav;
            return pad;
        }
    pad.wav = std::make_shared<const juce::MemoryBlock> (std::move (wav));
    return pad;
}

std::vector<PadSound> decodeSavedKit (const SavedKit& kit, std::size_t maxAudioBytes)
{
    // The writer keeps 16-bit integer files, two bytes a sample, and only such files are read:
    // their samples are within full scale by their form, and what fits the cap decodes to at
    // most this many samples.
    const std::size_t largestSampleCount = maxAudioBytes / 2;
    std::size_t samplesDecoded = 0;
    struct Decoded { const juce::MemoryBlock* file; SharedSamples samples; double sampleRate; };
    std::vector<Decoded> files;

    // Decodes each distinct block once, keyed by its address. A failed decode is remembered too,
    // with null samples, so every pad using that file is left out.
    const auto decodeFile = [&] (const juce::MemoryBlock& file) -> const Decoded&
    {
        for (const auto& d : files)
            if (d.file == &file)
                return d;
        Decoded d { &file, nullptr, 0.0 };
        WavShape shape;
        if (probeWav (file.getData(), file.getSize(), file.getSize(), shape) == WavProbe::readable && shape.frames >= 2
            && shape.bitsPerSample == 16 && ! shape.floatingPoint && shape.channels >= 1 && shape.channels <= largestPadChannels
            && (std::size_t) shape.frames * (std::size_t) shape.channels <= largestSampleCount - samplesDecoded)
        {
            auto samples = std::make_shared<juce::AudioBuffer<float>>();
            if (readWav (file.getData(), file.getSize(), *samples, d.sampleRate) && samples->getNumSamples() >= 2
                && d.sampleRate > 0.0)
            {
                // Counts what was actually decoded against the shared budget.
                samplesDecoded += (std::size_t) samples->getNumSamples() * (std::size_t) samples->getNumChannels();
                d.samples = std::move (samples);
            }
        }
        files.push_back (std::move (d));
        return files.back();
    };

    std::vector<PadSound> sounds;
    for (const auto& pad : kit.pads)
    {
        PadSound sound { pad, nullptr, 0.0, 1.0f };
        if (pad.oneShot.isNotEmpty())
        {
            // Every channel of a pad by name is the same copy, so one channel sounds the same.
            if (! (pad.gain > 0.0f && pad.gain <= largestOneShotGain) || pad.channels < 1 || pad.channels > largestPadChannels)
                continue;
            const auto builtIn = decodeBuiltInSound (pad.oneShot);
            if (! builtIn)
                continue;
            sound.samples = builtIn->samples;
            sound.sampleRate = builtIn->sampleRate;
            // The page's 16-bit file of a pad never held it beyond full scale, so neither does
            // its level here: a voice adds at most its velocity gain to the host's buffer.
            if (builtIn->peak > 0.0f && pad.gain > 1.0f / builtIn->peak)
                sound.pad.gain = 1.0f / builtIn->peak;
            sound.gain = sound.pad.gain;
        }
        else if (pad.wav != nullptr)
        {
            const auto& decoded = decodeFile (*pad.wav);
            sound.samples = decoded.samples;
            sound.sampleRate = decoded.sampleRate;
        }
        if (sound.samples != nullptr)
            sounds.push_back (std::move (sound));
    }
    return sounds;
}

std::vector<SavedPad> padsWithinCap (const SavedKit& kit, std::size_t maxAudioBytes)
{
    std::vector<SavedPad> kept;
    std::set<const juce::MemoryBlock*> counted;
    std::size_t audioBytes = 0;
    for (const auto& pad : kit.pads)
    {
        // One-shot pads cost no audio bytes and are always kept.
        if (pad.oneShot.isEmpty())
        {
            if (pad.wav == nullptr)
                continue;
            if (counted.count (pad.wav.get()) == 0)
            {
                // The size is compared with the room left, so no sum can overflow. A file that
                // does not fit drops only this pad, and a later, smaller file may still fit.
                if (pad.wav->getSize() > maxAudioBytes - audioBytes)
                    continue;
                audioBytes += pad.wav->getSize();
                counted.insert (pad.wav.get());
            }
        }
        kept.push_back (pad);
    }
    return kept;
}
} // namespace tg
