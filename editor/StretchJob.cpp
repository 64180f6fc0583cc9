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
// most one piece (tens of milliseconds at the slowest tempo).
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

    const float* in[2] = { input.getReadPointer (0), input.getReadPointer (channels > 1 ? 1 : 0) };
    float* out[2] = { output.getWritePointer (0), output.getWritePointer (channels - 1) };
    stretcher.seek (in, seekLength, rate);

    const int split = std::clamp ((int) ((float) outLen - (float) seekLength / rate), 0, outLen);
    const int remaining = inLen - seekLength;

    // One process call over the rest of the input, handed over in pieces so that a cancel is
    // seen promptly; piece ends are spread over the output in proportion.
    const int piece = std::max (1, (int) (sampleRate * pieceSeconds));
    int inDone = 0, outDone = 0;
    while (inDone < remaining)
    {
        if (isCancelled (cancelled))
            return std::nullopt;
        const int inEnd = std::min (remaining, inDone + piece);
        const int outEnd = inEnd == remaining ? split
                                              : (int) std::llround ((double) split * (double) inEnd / (double) remaining);
        const float* inPiece[2] = { in[0] + seekLength + inDone, in[1] + seekLength + inDone };
        float* outPiece[2] = { out[0] + outDone, out[1] + outDone };
        stretcher.process (inPiece, inEnd - inDone, outPiece, outEnd - outDone);
        inDone = inEnd;
        outDone = outEnd;
    }
    if (isCancelled (cancelled))
        return std::nullopt;

    float* tail[2] = { out[0] + split, out[1] + split };
    stretcher.flush (tail, outLen - split, rate);
    return output;
}
} // namespace tg
