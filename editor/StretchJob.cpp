#include "editor/StretchJob.h"

#include "editor/TimeStretcher.h"

#include <algorithm>
#include <cmath>

namespace tg
{
namespace
{
// Analysis block and step of the stretcher, in seconds.
constexpr float blockSeconds = 0.12f;
constexpr float intervalSeconds = 0.03f;
// Input handed over between two looks at the cancel flag: an owner that goes waits for at
// most one piece (tens of milliseconds at the slowest tempo). The output is taken as it comes,
// so the size of a piece never shows in it.
constexpr double pieceSeconds = 0.25;

bool isCancelled (const std::atomic<bool>* flag) { return flag != nullptr && flag->load (std::memory_order_relaxed); }
} // namespace

double stretchOutputFrames (int inputFrames, double ratio) noexcept
{
    // nearbyint rounds halves to even in the default rounding mode.
    return std::max (1.0, std::nearbyint ((double) inputFrames / ratio));
}

std::optional<juce::AudioBuffer<float>> stretchToLength (const juce::AudioBuffer<float>& input,
                                                         double sampleRate,
                                                         int outputFrames,
                                                         const std::atomic<bool>* cancelled)
{
    const int channels = std::clamp (input.getNumChannels(), 1, 2);
    const int inLen = input.getNumSamples();
    const int outLen = std::max (1, outputFrames);

    juce::AudioBuffer<float> output (channels, outLen);
    output.clear();
    if (inLen <= 0 || input.getNumChannels() <= 0)
        return output;

    // The stretcher's sizes follow the rate in single precision, as its own arithmetic does.
    const float r = (float) sampleRate;
    TimeStretcher stretcher;
    stretcher.configure (channels, (int) (r * blockSeconds), (int) (r * intervalSeconds), sampleRate);

    const float rate = (float) inLen / (float) outLen;
    const int seekLength = (int) ((float) stretcher.outputLatency() * rate + (float) stretcher.inputLatency());
    if (inLen < seekLength)
        return output;

    // The audition plays the result round and round, so the input is read as a loop: its end
    // leads in to its start, and once the whole input is in, its start follows its end again
    // until the output is full. The output's last frame then flows into its first, and the
    // library's hold-back at the end is filled with what the loop plays next, not with silence.
    const int leadIn = stretcher.leadInLength();
    const int piece = std::max (1, (int) (sampleRate * pieceSeconds));
    juce::AudioBuffer<float> scratch (channels, std::max (leadIn, piece));
    const auto readLoop = [&] (long from, int count)
    {
        for (int c = 0; c < channels; ++c)
        {
            const float* source = input.getReadPointer (c);
            float* dest = scratch.getWritePointer (c);
            long at = ((from % inLen) + inLen) % inLen;
            for (int done = 0; done < count;)
            {
                const int n = (int) std::min<long> (count - done, inLen - at);
                std::copy (source + at, source + at + n, dest + done);
                done += n;
                at = 0;
            }
        }
    };

    const float* in[2] = { scratch.getReadPointer (0), scratch.getReadPointer (channels - 1) };
    float* out[2] = { output.getWritePointer (0), output.getWritePointer (channels - 1) };
    readLoop (-(long) leadIn, leadIn);
    stretcher.seek (in, rate);

    // Handed over in pieces so that a cancel is seen promptly. The library gives about one output
    // frame per `rate` input frames once its hold-back is in; a library that stopped giving any
    // would leave the rest of the output silent rather than take input for ever.
    const long feedLimit = (long) inLen + 2L * stretcher.inputLatency() + 2L * piece + leadIn;
    long fed = 0;
    int written = 0;
    while (written < outLen && fed <= feedLimit)
    {
        if (isCancelled (cancelled))
            return std::nullopt;
        readLoop (fed, piece);
        float* at[2] = { out[0] + written, out[1] + written };
        written += stretcher.process (in, piece, at, outLen - written);
        fed += piece;
    }
    if (isCancelled (cancelled))
        return std::nullopt;
    return output;
}
} // namespace tg
