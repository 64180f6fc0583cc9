#pragma once

#include "engine/SavedKit.h"

namespace tg
{
/** One pad of the default kit: a built-in one-shot on a note. */
struct DefaultKitPad
{
    int note;
    const char* oneShot;
    int chokeGroup;   // 1 for the hi-hat pads, which choke one another
};

/** What the page uploads when it starts with nothing chosen yet: the Session Kit (the default
    kit sounds as that without a catalogue), its voices in lane order on their General MIDI
    notes, a voice without a sample of its own on its fallback voice's, at every pad's default
    level. A test holds this table to the page's. */
inline constexpr DefaultKitPad defaultKitPads[] = {
    { 36, "kick-7QJLqPNU.wav", 0 },    { 38, "snare-XLNZRdyd.wav", 0 }, { 37, "snare-XLNZRdyd.wav", 0 },
    { 39, "snare-XLNZRdyd.wav", 0 },   { 42, "hat-zrbPMS1Y.wav", 1 },   { 46, "openhat-BEeYQJmP.wav", 1 },
    { 44, "hat-zrbPMS1Y.wav", 1 },     { 54, "hat-zrbPMS1Y.wav", 0 },   { 50, "htom-DKcSYbeQ.wav", 0 },
    { 47, "mtom-CEC6uBLL.wav", 0 },    { 43, "ftom-CssopAw0.wav", 0 },  { 56, "ride-DAGzUVCY.wav", 0 },
    { 49, "crash-kFKdaQpN.wav", 0 },   { 52, "crash-kFKdaQpN.wav", 0 }, { 51, "ride-DAGzUVCY.wav", 0 },
    { 53, "ride-DAGzUVCY.wav", 0 },
};

/** The page brings every kit sample's peak to this, unless it is already within the tolerance
    of it or too quiet to have one. */
inline constexpr double kitPeak = 0.89;
inline constexpr double kitPeakTolerance = 0.02;
inline constexpr double kitNearSilence = 0.0001;

/** The gain that brings these samples' peak to the kit's, as the page's does. Any thread. */
float kitPeakGain (const juce::AudioBuffer<float>& samples);

/** The default kit as one-shot pads at the levels the page gives them. Any thread but the audio
    thread; the one-shots are decoded to find their levels. */
SavedKit defaultKit();
} // namespace tg
