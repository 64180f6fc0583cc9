#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <optional>

namespace tg
{
/** Output length of a stretch: input frames / ratio to the nearest integer (halves to even),
    at least 1. The caller has checked that the ratio is finite and positive. */
double stretchOutputFrames (int inputFrames, double ratio) noexcept;

/** Stretches the first one or two channels of `input`, a loop, to exactly `outputFrames` frames
    without changing pitch. The result is aligned with the input and plays on seamlessly from
    its last frame into its first: the stretcher hears the loop's end before its start and its
    start again after its end, and the output is what it makes of the loop in between. An input
    too short to prime the stretcher gives silence of that length. Gives nothing once
    `cancelled` is set (checked between steps of a quarter second of input). May throw: the
    library underneath does. Any thread. */
std::optional<juce::AudioBuffer<float>> stretchToLength (const juce::AudioBuffer<float>& input,
                                                         double sampleRate,
                                                         int outputFrames,
                                                         const std::atomic<bool>* cancelled = nullptr);
} // namespace tg
