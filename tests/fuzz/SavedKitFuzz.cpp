// The kit of a project a host hands back, read and decoded as the processor voices it, held to
// what the writer promises: each file counted once and all of them within the cap, in the kit's
// order; each file decoded once and shared by its pads, within what the cap's 16-bit audio
// decodes to; only the built-in sounds by name, one decoded channel each; one pad per note.

#include "FuzzHarness.h"
#include "engine/EmbeddedOneShots.h"
#include "engine/SavedState.h"

#include <cstdint>
#include <map>
#include <set>

namespace
{
// Small enough for the fuzzer's inputs to cross it; the real cap is checked as well.
constexpr std::size_t smallCap = 4096;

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
            decodedSamples += (std::size_t) samples->getNumSamples() * (std::size_t) samples->getNumChannels();
    }
    TG_FUZZ_CHECK (decodedSamples <= cap / 2);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    for (const std::size_t cap : { smallCap, tg::maxSavedKitAudioBytes })
        if (const auto state = tg::readSavedState (data, size, cap); state && state->kit)
            checkKit (*state->kit, cap);
    return 0;
}
