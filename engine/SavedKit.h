#pragma once

#include "engine/KitVoices.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace tg
{
/** What a project keeps of one pad of the kit, so that the processor can voice it again when a
    host reopens the project and no editor (and so no page) has run: either a built-in sound by
    name with its level, or the pad's audio as a 16-bit WAV file. */
struct SavedPad
{
    int note = 0;
    int chokeGroup = 0;
    juce::String oneShot;   // a built-in sound's name (`isBuiltInSound`); empty when the pad keeps its audio
    float gain = 1.0f;      // the built-in sound's level
    int channels = 1;       // the channels the page sent it in, each the same copy of the one-shot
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

/** Audio kept in a project for the pads that are not built-in one-shots: each different file
    counts once, and a pad whose audio no longer fits is left out of the project (pads are taken
    in their loading order, so the first ones are kept). 8 MiB holds a whole kit of the user's
    own samples, a second or two per pad in stereo, and keeps a project with several instances
    reasonable. The reader holds a project to the same cap, whoever wrote it. */
constexpr std::size_t maxSavedKitAudioBytes = 8u * 1024u * 1024u;

/** The most channels a pad's WAV file (or a one-shot's copies) holds. */
constexpr int largestPadChannels = 8;

/** What to keep of a sample loaded onto a pad; nullopt for a sample the processor does not
    voice (fewer than two frames, no rate). A pad whose audio is the same as a pad's in `kit`
    shares its bytes. Message thread. */
std::optional<SavedPad> describePad (int note, const juce::AudioBuffer<float>& buffer, double sampleRate, int chokeGroup,
                                     const SavedKit& kit);

/** A saved pad and the sound the processor voices it with. */
struct PadSound
{
    SavedPad pad;
    SharedSamples samples;
    double sampleRate = 0.0;
    float gain = 1.0f;   // the built-in sound's level, never beyond full scale; the pad's own audio plays as it is
};

/** The sounds of a kit's pads, in its order, for the pads that can be had: a built-in sound (a
    one-shot, or a demo loop as a project of an older build may name) decoded once however many
    pads play it (at any level, in any number of channels), and each WAV file decoded once and
    shared by its pads. Files are read only in the writer's form, 16-bit integer PCM, and decoded
    while their samples (frames times channels) fit in what `maxAudioBytes` of them holds; their
    headers are read before anything is allocated for them. A pad whose sound cannot be had (an
    unknown name, a file that does not decode, is of another form or does not fit, fewer than two
    frames) is left out. Any thread but the audio thread. */
std::vector<PadSound> decodeSavedKit (const SavedKit& kit, std::size_t maxAudioBytes = maxSavedKitAudioBytes);

/** The pads a project keeps: every one-shot pad and, in order, each pad with audio whose file
    is already kept or still fits within `maxAudioBytes` of different files. */
std::vector<SavedPad> padsWithinCap (const SavedKit& kit, std::size_t maxAudioBytes = maxSavedKitAudioBytes);

/** The buffer as a 16-bit PCM WAV file, each sample stored by the one 16-bit rule (`toPcm16`),
    so a sample that came from a 16-bit file is kept exactly. Any thread. */
juce::MemoryBlock writePcm16Wav (const juce::AudioBuffer<float>& buffer, double sampleRate);
} // namespace tg
