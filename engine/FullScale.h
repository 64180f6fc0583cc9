#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace tg
{
/** A sample as the processor may add it to a host's buffer: held to full scale (−1 … 1), and
    silence for a sample that is not a number. The page's 16-bit files never hold more, so only
    audio that no writer of ours made is changed; an infinite or absurd sample would otherwise
    poison the host's mix and every plug-in after it. */
inline float heldToFullScale (float x) noexcept
{
    if (std::isnan (x))
        return 0.0f;
    return x > 1.0f ? 1.0f : x < -1.0f ? -1.0f : x;
}

/** Holds every sample of the buffer to full scale, in place. Not for the audio thread: it
    touches every sample. */
inline void holdToFullScale (juce::AudioBuffer<float>& samples) noexcept
{
    for (int c = 0; c < samples.getNumChannels(); ++c)
    {
        float* x = samples.getWritePointer (c);
        for (int i = 0; i < samples.getNumSamples(); ++i)
            x[i] = heldToFullScale (x[i]);
    }
}
} // namespace tg
