/*
 * Mixes an audition buffer into output channels by stepping a fractional read position by source
 * rate over output rate and interpolating linearly between neighbouring frames. A looping source
 * wraps at its loop end, and a one-shot stops at the buffer's end.
 */
#include "engine/PreviewSource.h"

#include <algorithm>
#include <cmath>

namespace tg
{
bool renderPreviewSource (const PreviewSource& source, bool loops, double& positionSec,
                          float* const* output, int numOutputChannels, int startSample, int numSamples,
                          double outputRate, float gainStart, float gainStep) noexcept
{
    const int len = source.buffer.getNumSamples();
    const int sourceChannels = source.buffer.getNumChannels();
    const double rate = source.sampleRate;

    // A buffer of fewer than two frames gives no pair to interpolate between. A looping source
    // then just stays silent, while a one-shot reports itself ended.
    if (len <= 1 || sourceChannels < 1 || ! (rate > 0.0) || ! (outputRate > 0.0)
        || ! std::isfinite (rate) || ! std::isfinite (outputRate))
        return ! loops;

    double end = (double) len;
    // The loop end is converted from seconds to frames: loopEndSec 0.5 at 44100 Hz gives 22050,
    // capped at the buffer length.
    if (loops && source.loopEndSec > 0.0)
        end = std::min (rate * source.loopEndSec, (double) len);

    double p = positionSec * rate;
    if (std::isnan (p) || p < 0.0)
        p = 0.0;
    if (p >= end)
        p = loops ? std::fmod (p, end) : end;
    if (! std::isfinite (p)) // an infinite start position has no remainder
        p = loops ? 0.0 : end;

    // This is source frames per output sample: a 48000 Hz source played at 44100 Hz advances about
    // 1.088 frames per output sample.
    const double step = rate / outputRate;
    const double wrapLength = std::max (end, 1.0);
    bool ended = false;

    for (int i = 0; i < numSamples; ++i)
    {
        if (p >= end - 1.0)
        {
            if (! loops)
            {
                ended = true;
                break;
            }
            p = std::fmod (p, wrapLength);
        }

        // p now lies in [0, len - 1), so both indices stay inside the buffer.
        const int k = (int) p;
        const float f = (float) (p - (double) k);
        const int k2 = std::min (k + 1, len - 1);
        const float gain = gainStart + gainStep * (float) i;

        for (int j = 0; j < numOutputChannels; ++j)
        {
            // Output channels beyond the source's repeat its last channel, so a mono source fills
            // every output.
            const float* x = source.buffer.getReadPointer (std::min (j, sourceChannels - 1));
            const float s = x[k] + (x[k2] - x[k]) * f;
            if (std::isfinite (s))
                output[j][startSample + i] += s * gain;
        }
        p += step;
    }

    positionSec = p / rate;
    return ended;
}
} // namespace tg
