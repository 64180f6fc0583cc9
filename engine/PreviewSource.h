#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tg
{
/** An audition buffer handed over by the page. Guarded by the processor's preview lock. */
struct PreviewSource
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    double loopEndSec = 0.0;   // loop length from the start; 0 = the whole buffer
};

/** Adds `source` into samples [startSample, startSample + numSamples) of the output channels,
    reading with linear interpolation from `positionSec` (seconds of source audio) and
    advancing it. Returns true when a one-shot reached its end (or cannot sound at all).

    Output sample i (from 0) is added at `gainStart + gainStep * i`, which cross-fades one
    source into another when they are rendered over the same samples with opposite ramps.

    Audio thread: allocates nothing, and any position (negative, huge, NaN) is brought inside
    the source before it becomes an index. */
bool renderPreviewSource (const PreviewSource& source, bool loops, double& positionSec,
                          float* const* output, int numOutputChannels, int startSample, int numSamples,
                          double outputRate, float gainStart = 1.0f, float gainStep = 0.0f) noexcept;
} // namespace tg
