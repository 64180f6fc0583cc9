#pragma once

#include <gtest/gtest.h>
#include "support/ProcessorHarness.h"
#include "editor/KitUpload.h"
#include "editor/ResourceProvider.h"
#include "editor/WavCodec.h"
#include "editor/WavReader.h"
#include "engine/SavedKit.h"

#include <cmath>
#include <random>

// Kits as the page uploads them, and what a processor sounds for a note.
namespace tg::test
{
constexpr double kitHostRate = 48000.0;
constexpr int kitBlock = 512;

/** A file as the page writes it: 16-bit, by the rule every writer shares. */
inline juce::String pageWav (const juce::AudioBuffer<float>& audio, double rate)
{
    const auto file = writePcm16Wav (audio, rate);
    return juce::Base64::toBase64 (file.getData(), file.getSize());
}

/** An embedded one-shot as the page uploads it: decoded, brought to a peak of 0.89, times the pad's gain. */
inline juce::String builtInPad (const char* name, double padGain)
{
    const auto resource = findEmbeddedResource (name);
    EXPECT_TRUE (resource.has_value()) << name;
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    EXPECT_TRUE (resource && readWav (resource->data.data(), resource->data.size(), audio, rate)) << name;
    const double peak = audio.getMagnitude (0, audio.getNumSamples());
    const double toPeak = std::abs (peak - 0.89) <= 0.02 ? 1.0 : 0.89 / peak;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto normalised = (float) (audio.getSample (0, i) * toPeak);
        audio.setSample (0, i, (float) (normalised * padGain));
    }
    return pageWav (audio, rate);
}

/** Decaying noise, different for every seed. */
inline juce::AudioBuffer<float> decayingNoise (int channels, int frames, unsigned seed)
{
    juce::AudioBuffer<float> audio (channels, frames);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            audio.setSample (c, i, noise (random) * std::exp (-3.0f * (float) i / (float) frames));
    return audio;
}

/** A user's own sample as the page uploads it. */
inline juce::String userPad (int channels, int frames, unsigned seed)
{
    return pageWav (decayingNoise (channels, frames, seed), 44100.0);
}

struct Pad
{
    int note;
    juce::String wav;
    int group = 0;
};

/** The page's upload: the kit cleared, then one sample per pad, then the voicing settings. */
inline void upload (ThimbleGrooveProcessor& p, const std::vector<Pad>& pads, float velCurve = 1.0f)
{
    p.clearKit();
    for (const auto& pad : pads)
        ASSERT_TRUE (loadKitSample (p, pad.wav, pad.note, pad.group, decodeWavBase64)) << pad.note;
    p.setKitMidi (true, velCurve);
}

inline juce::MemoryBlock saveOf (ThimbleGrooveProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

inline std::unique_ptr<ThimbleGrooveProcessor> reopened (const juce::MemoryBlock& blob)
{
    auto p = makeProcessor();
    p->setStateInformation (blob.getData(), (int) blob.getSize());
    p->prepareToPlay (kitHostRate, kitBlock);
    return p;
}

/** The processor's output for one note at velocity 100 over `blocks` blocks of silence. */
inline juce::AudioBuffer<float> play (ThimbleGrooveProcessor& p, int note, int blocks = 20)
{
    juce::AudioBuffer<float> out (2, blocks * kitBlock);
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buffer (2, kitBlock);
        buffer.clear();
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 100), 17);
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * kitBlock, buffer, c, 0, kitBlock);
    }
    return out;
}

inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

/** A pad of a crafted project: the file it plays, or a built-in sound by name in some channels. */
struct CraftedPad
{
    int note;
    int sample = -1;
    const char* oneShot = nullptr;
    double gain = 1.0;
    int channels = 1;
};

/** A project with a loop, its edits and a kit, written as a host keeps it but by no writer of ours. */
inline juce::MemoryBlock craftedProject (const std::vector<juce::MemoryBlock>& samples, const std::vector<CraftedPad>& pads)
{
    juce::ValueTree kit ("Kit");
    kit.setProperty ("midiOn", true, nullptr);
    kit.setProperty ("velCurve", 1.0, nullptr);
    for (const auto& bytes : samples)
    {
        juce::ValueTree sample ("Sample");
        sample.setProperty ("wav", juce::var (bytes), nullptr);
        kit.appendChild (sample, nullptr);
    }
    for (const auto& pad : pads)
    {
        juce::ValueTree p ("Pad");
        p.setProperty ("note", pad.note, nullptr);
        p.setProperty ("group", 0, nullptr);
        if (pad.oneShot != nullptr)
        {
            p.setProperty ("oneShot", pad.oneShot, nullptr);
            p.setProperty ("gain", pad.gain, nullptr);
            p.setProperty ("channels", pad.channels, nullptr);
        }
        else
            p.setProperty ("sample", pad.sample, nullptr);
        kit.appendChild (p, nullptr);
    }
    juce::ValueTree state ("ThimbleGroove");
    state.setProperty ("version", 2, nullptr);
    state.setProperty ("uiState", "{\"gridDiv\":16}", nullptr);
    state.setProperty ("srcName", "Porchlight", nullptr);
    state.setProperty ("srcBpm", 94.0, nullptr);
    state.setProperty ("srcDemo", true, nullptr);
    state.appendChild (kit, nullptr);
    juce::MemoryOutputStream out;
    state.writeToStream (out);
    return out.getMemoryBlock();
}

/** The notes whose slot is loaded. */
inline std::vector<int> loadedNotes (const ThimbleGrooveProcessor& p)
{
    std::vector<int> notes;
    for (int note = 0; note < 128; ++note)
        if (p.isKitSlotLoaded (note))
            notes.push_back (note);
    return notes;
}
} // namespace tg::test
