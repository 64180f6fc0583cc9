// The kit of a project a host hands back, read and decoded as the processor voices it, held to
// what the writer promises: each file counted once and all of them within the cap, in the kit's
// order; each file decoded once and shared by its pads, only in the writer's 16-bit form, within
// what the cap's 16-bit audio decodes to; only the built-in sounds by name, one decoded channel
// each; one pad per note. Voiced, two notes at once add nothing beyond full scale per voice.

#include "FuzzHarness.h"
#include "editor/WavReader.h"
#include "engine/EmbeddedOneShots.h"
#include "engine/KitVoices.h"
#include "engine/SavedState.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <set>

namespace
{
// Small enough for the fuzzer's inputs to cross it; the real cap is checked as well.
constexpr std::size_t smallCap = 4096;

/** The first two sounds voiced at once, at the loudest velocity: every sample added is finite
    and within the two voices' gain at full scale. */
void checkVoiced (const std::vector<tg::PadSound>& sounds)
{
    if (sounds.empty())
        return;
    tg::KitVoices kit;
    juce::MidiBuffer notes;
    for (std::size_t i = 0; i < sounds.size() && i < 2; ++i)
    {
        const auto& sound = sounds[i];
        kit.setSample (sound.pad.note, sound.samples, sound.sampleRate, sound.pad.chokeGroup, sound.gain);
        notes.addEvent (juce::MidiMessage::noteOn (1, sound.pad.note, (juce::uint8) 127), 0);
    }
    juce::AudioBuffer<float> out (2, 64);
    out.clear();
    kit.process (out, 2, notes, 44100.0, false);
    const float largest = 2.0f * tg::velocityGain (127, 1.0f) * 1.000001f;
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            TG_FUZZ_CHECK (std::abs (out.getSample (c, i)) <= largest);
}

void checkKit (const tg::SavedKit& kit, std::size_t cap)
{
    std::set<int> notes;
    std::set<const juce::MemoryBlock*> files;
    std::size_t fileBytes = 0;
    for (const auto& pad : kit.pads)
    {
        TG_FUZZ_CHECK (pad.note >= 0 && pad.note < 128 && notes.insert (pad.note).second);
        if (pad.oneShot.isNotEmpty())
        {
            TG_FUZZ_CHECK (tg::isBuiltInSound (pad.oneShot) && pad.wav == nullptr);
            TG_FUZZ_CHECK (pad.gain > 0.0f && pad.gain <= tg::largestOneShotGain);
            TG_FUZZ_CHECK (pad.channels >= 1 && pad.channels <= tg::largestPadChannels);
        }
        else
        {
            TG_FUZZ_CHECK (pad.wav != nullptr);
            if (files.insert (pad.wav.get()).second)
                fileBytes += pad.wav->getSize();
        }
    }
    TG_FUZZ_CHECK (fileBytes <= cap);

    const auto sounds = tg::decodeSavedKit (kit, cap);
    std::map<const juce::MemoryBlock*, const juce::AudioBuffer<float>*> decodedFiles;
    std::size_t decodedSamples = 0;
    std::size_t next = 0;
    for (const auto& sound : sounds)
    {
        // In the kit's order, each sound one of its pads.
        while (next < kit.pads.size() && kit.pads[next].note != sound.pad.note)
            ++next;
        TG_FUZZ_CHECK (next < kit.pads.size());
        ++next;

        const auto* samples = sound.samples.get();
        TG_FUZZ_CHECK (samples != nullptr && samples->getNumSamples() >= 2 && sound.sampleRate > 0.0);
        TG_FUZZ_CHECK (samples->getNumChannels() >= 1 && samples->getNumChannels() <= tg::largestPadChannels);
        if (sound.pad.oneShot.isNotEmpty())
        {
            TG_FUZZ_CHECK (samples->getNumChannels() == 1 && sound.gain == sound.pad.gain);
            continue;
        }
        const auto [known, first] = decodedFiles.emplace (sound.pad.wav.get(), samples);
        TG_FUZZ_CHECK (known->second == samples);
        if (first)
        {
            decodedSamples += (std::size_t) samples->getNumSamples() * (std::size_t) samples->getNumChannels();
            tg::WavShape shape;
            const auto& file = *sound.pad.wav;
            TG_FUZZ_CHECK (tg::probeWav (file.getData(), file.getSize(), file.getSize(), shape) == tg::WavProbe::readable
                           && shape.bitsPerSample == 16 && ! shape.floatingPoint);
        }
    }
    TG_FUZZ_CHECK (decodedSamples <= cap / 2);
    checkVoiced (sounds);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    for (const std::size_t cap : { smallCap, tg::maxSavedKitAudioBytes })
        if (const auto state = tg::readSavedState (data, size, cap); state && state->kit)
            checkKit (*state->kit, cap);
    return 0;
}
