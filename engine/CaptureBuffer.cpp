/*
 * Records the processor's input into one vector per channel, sized in prepare() for maxSeconds at
 * the given rate, and keeps the largest magnitude of every framesPerPeak frames in a separate
 * atomic peak array. prepare() must run before start(), which zeroes the peaks and starts `run` at
 * position 0. From then on the audio thread's write() copies each block in at the run's position
 * and advances it, ending the capture when the storage is full. Readers on the message thread take
 * `lock` and read only up to the run's position.
 */
#include "engine/CaptureBuffer.h"

#include <algorithm>
#include <cmath>

namespace tg
{
void CaptureBuffer::prepare (double newRate, int channels)
{
    rate.store (newRate);
    // At 48 kHz this is 48000 × 60 = 2,880,000 frames per channel.
    const auto capacity = (std::uint64_t) (newRate * maxSeconds);
    const juce::ScopedLock sl (lock);
    // At least one channel, so buffer[0] exists after any prepare() and gives the capacity.
    channelCount = std::max (1, channels);
    buffer.assign ((std::size_t) channelCount, std::vector<float> ((std::size_t) capacity, 0.0f));
    // At 2,880,000 frames this is 2812 + 2 = 2814 entries. The extra entries cover the partly
    // filled last entry and the count readPeaks() asks for once the buffer is full.
    numPeaks = (std::size_t) (capacity / framesPerPeak + 2);
    peaks.reset (new std::atomic<float>[numPeaks]);
    for (std::size_t i = 0; i < numPeaks; ++i)
        peaks[i].store (0.0f, std::memory_order_relaxed);
    run.reset (0);
}

void CaptureBuffer::start()
{
    const juce::ScopedLock sl (lock);
    for (std::size_t i = 0; i < numPeaks; ++i)
        peaks[i].store (0.0f, std::memory_order_relaxed);
    run.start (0);
}

void CaptureBuffer::write (const float* const* channelData, int numChannels, int numSamples) noexcept
{
    const auto before = run.read();
    if (! before.running() || buffer.empty())
        return;

    const std::uint64_t capacity = buffer[0].size();
    const std::uint64_t pos = before.position;
    // The position is clamped to the capacity first, so the subtraction can never wrap below zero.
    const std::uint64_t room = capacity - std::min (pos, capacity);
    // A negative block length counts as zero. Example: with a capacity of 2,880,000, a position of
    // 2,879,500 and a 1024-frame block, only 500 frames are taken.
    const std::uint64_t n = std::min (room, (std::uint64_t) std::max (0, numSamples));
    // Input channels beyond those prepared are ignored, and prepared channels without input are
    // left as they were.
    const int channels = std::min (numChannels, channelCount);

    if (n > 0)
    {
        for (int c = 0; c < channels; ++c)
        {
            const float* src = channelData[c];
            std::copy (src, src + n, buffer[(std::size_t) c].begin() + (std::ptrdiff_t) pos);

            for (std::uint64_t j = 0; j < n; ++j)
            {
                const float magnitude = std::abs (src[j]);
                // A NaN or infinite sample must not become the level the page shows.
                if (! std::isfinite (magnitude))
                    continue;
                // Frame 2047 raises entry 1, while frame 2048 starts entry 2.
                const std::uint64_t entry = (pos + j) / framesPerPeak;
                if (entry >= numPeaks)
                    continue;
                auto& peak = peaks[entry];
                if (magnitude > peak.load (std::memory_order_relaxed))
                    peak.store (magnitude, std::memory_order_relaxed);
            }
        }
        // The snapshot read at the top of the block is handed back along with the new position.
        run.advance (before, pos + n);
    }

    // This is also reached with n == 0, so a block that arrives once the buffer is full still ends
    // the capture.
    if (pos + n >= capacity)
        run.finish (before);
}

double CaptureBuffer::getCapturedSeconds() const noexcept
{
    const double r = rate.load();
    // Before any prepare() with a positive rate, the reported length is 0 rather than a division
    // by zero.
    return r > 0.0 ? (double) run.getPosition() / r : 0.0;
}

std::uint64_t CaptureBuffer::getCapacity() const
{
    const juce::ScopedLock sl (lock);
    return buffer.empty() ? 0 : buffer[0].size();
}

int CaptureBuffer::getNumChannels() const
{
    const juce::ScopedLock sl (lock);
    return (int) buffer.size();
}

std::size_t CaptureBuffer::getNumPeakEntries() const
{
    const juce::ScopedLock sl (lock);
    return numPeaks;
}

bool CaptureBuffer::getCapturedAudio (std::vector<std::vector<float>>& out, double& outRate) const
{
    const juce::ScopedLock sl (lock);
    const std::uint64_t frames = run.getPosition();
    if (frames == 0 || buffer.empty())
        return false;

    out.clear();
    for (const auto& channel : buffer)
        out.emplace_back (channel.begin(), channel.begin() + (std::ptrdiff_t) std::min<std::uint64_t> (frames, channel.size()));
    outRate = rate.load();
    return true;
}

std::vector<float> CaptureBuffer::readPeaks() const
{
    const juce::ScopedLock sl (lock);
    // At position 3000 this gives 3000 / 1024 + 1 = 3 entries, the last one holding frames 2048 to
    // 2999. The count never exceeds the number of entries allocated.
    const std::uint64_t count = std::min<std::uint64_t> (run.getPosition() / framesPerPeak + 1, numPeaks);
    std::vector<float> result ((std::size_t) count);
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = peaks[i].load (std::memory_order_relaxed);
    return result;
}
} // namespace tg
