#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tg
{
/** What one block learns from the host's play head. */
struct HostTransport
{
    double ppq = -1.0;        // quarter notes; -1 when the host gave no position
    double barLength = 4.0;   // quarter notes per bar
    bool playing = false;
    std::optional<double> bpm; // only when the host reported a tempo this block
};

/** Reads a play-head position the way every block needs it; an absent position is a stopped host. */
HostTransport readHostTransport (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position);

/** Quarter notes per bar for a time signature; a denominator below 1 counts as 1. */
double barLengthInQuarters (int numerator, int denominator);
} // namespace tg
