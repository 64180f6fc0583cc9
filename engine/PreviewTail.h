#pragma once

#include "engine/PreviewSource.h"

namespace tg
{
/** What still sounds of an audition source that was cut off (stopped, started again elsewhere,
    or replaced): a short fade to silence, rendered once at the moment of the cut and then played
    out over the blocks that follow. It keeps no reference to the source, whose buffer may be
    freed or replaced as soon as the cut is rendered.

    Audio threads only, one at a time (under the processor's preview lock); only the constructor
    allocates. */
class PreviewTail
{
public:
    /** Output channels beyond this hear the last one; fades longer than this many samples are shortened. */
    static constexpr int maxChannels = 8;
    static constexpr int capacity = 4096;

    PreviewTail();

    /** Adds `seconds` of `source` from `positionSec`, its level falling from `fromGain` to silence,
        to what is still to play (a tail still playing goes on under it). */
    void add (const PreviewSource& source, bool loops, double positionSec, double seconds, double outputRate,
              float fromGain = 1.0f) noexcept;

    /** Adds what is still to play into samples [startSample, startSample + numSamples) of the
        output and moves on. */
    void play (float* const* output, int numChannels, int startSample, int numSamples) noexcept;

    bool pending() const noexcept { return length > 0; }
    void clear() noexcept;

private:
    juce::AudioBuffer<float> samples;
    int start = 0;    // the first sample still to play
    int length = 0;   // how many are still to play
};
} // namespace tg
