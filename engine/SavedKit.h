#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace tg
{
/** What a project keeps of one pad of the kit, so that the processor can voice it again when a
    host reopens the project and no editor (and so no page) has run: either an embedded
    one-shot by name with its level, or the pad's audio as a 16-bit WAV file. */
struct SavedPad
{
    int note = 0;
    int chokeGroup = 0;
    juce::String oneShot;   // an embedded WAV's name; empty when the pad keeps its audio
    float gain = 1.0f;      // the one-shot's level
    int channels = 1;       // the one-shot is copied into this many channels
    std::shared_ptr<const juce::MemoryBlock> wav;   // the audio; pads with the same audio share it
};

/** The kit as the processor voices it, in the order its pads were loaded (the page loads kick,
    snare and hats first), one pad per note; and the page's voicing switch and curve. */
struct SavedKit
{
    bool midiOn = true;
    float velocityCurve = 1.0f;
    std::vector<SavedPad> pads;

    /** Replaces the pad on the same note in its place, or adds it at the end. */
    void setPad (SavedPad pad);
    void removePad (int note);
};

/** Audio kept in a project for the pads that are not embedded one-shots: each different file
    counts once, and a pad whose audio no longer fits is left out of the project (pads are taken
    in their loading order, so the first ones are kept). 8 MiB holds a whole kit of the user's
    own samples, a second or two per pad in stereo, and keeps a project with several instances
    reasonable. */
constexpr std::size_t maxSavedKitAudioBytes = 8u * 1024u * 1024u;

/** What to keep of a sample loaded onto a pad; nullopt for a sample the processor does not
    voice (fewer than two frames, no rate). A pad whose audio is the same as a pad's in `kit`
    shares its bytes. Message thread. */
std::optional<SavedPad> describePad (int note, const juce::AudioBuffer<float>& buffer, double sampleRate, int chokeGroup,
                                     const SavedKit& kit);

/** The pad's sample as the processor voices it. False when it cannot be had: an unknown
    one-shot, audio that does not decode, or fewer than two frames. Any thread. */
bool loadSavedPad (const SavedPad& pad, juce::AudioBuffer<float>& buffer, double& sampleRate);

/** The pads a project keeps: every one-shot pad and, in order, each pad with audio whose file
    is already kept or still fits within `maxAudioBytes` of different files. */
std::vector<SavedPad> padsWithinCap (const SavedKit& kit, std::size_t maxAudioBytes = maxSavedKitAudioBytes);

/** The buffer as a 16-bit PCM WAV file, each sample the nearest step to it (so a sample that
    came from a 16-bit file is kept exactly). Any thread. */
juce::MemoryBlock writePcm16Wav (const juce::AudioBuffer<float>& buffer, double sampleRate);
} // namespace tg
