/*
 * Holds a fixed buffer of pre-rendered fade-outs. `add` renders a cut source's next few
 * milliseconds into it with a falling ramp, mixing over whatever is still queued. `play` then
 * drains it block by block and zeroes what it has played. `start` and `length` mark the unplayed
 * window, which `add` first shifts to the front so a new fade always renders from index 0.
 */
#include "engine/PreviewTail.h"

#include <algorithm>
#include <cmath>

namespace tg
{
PreviewTail::PreviewTail() : samples (maxChannels, capacity)
{
    samples.clear();
}

void PreviewTail::add (const PreviewSource& source, bool loops, double positionSec, double seconds, double outputRate,
                       float fromGain) noexcept
{
    if (! (outputRate > 0.0) || ! (seconds > 0.0) || ! std::isfinite (outputRate * seconds))
        return;
    // The fade length is in output samples: 0.01 s at 48000 Hz gives 480, held to 1..4096.
    const int n = std::clamp ((int) std::lround (seconds * outputRate), 1, capacity);

    // What is left of an earlier tail moves to the front, so both fit from here on.
    if (start > 0)
    {
        for (int c = 0; c < maxChannels; ++c)
        {
            auto* x = samples.getWritePointer (c);
            std::copy (x + start, x + start + length, x);
            std::fill (x + length, x + start + length, 0.0f);
        }
        start = 0;
    }

    double position = positionSec;
    renderPreviewSource (source, loops, position, samples.getArrayOfWritePointers(), maxChannels, 0, n, outputRate,
                         fromGain, -fromGain / (float) n);
    length = std::max (length, n);
}

void PreviewTail::play (float* const* output, int numChannels, int startSample, int numSamples) noexcept
{
    const int n = std::min (numSamples, length);
    if (n <= 0)
        return;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = samples.getReadPointer (std::min (c, maxChannels - 1)) + start;
        float* y = output[c] + startSample;
        for (int i = 0; i < n; ++i)
            y[i] += x[i];
    }
    // Played samples are cleared, so that a later tail adds onto silence.
    for (int c = 0; c < maxChannels; ++c)
        std::fill_n (samples.getWritePointer (c) + start, n, 0.0f);
    start += n;
    length -= n;
    if (length == 0)
        start = 0;
}

void PreviewTail::clear() noexcept
{
    samples.clear();
    start = 0;
    length = 0;
}
} // namespace tg
