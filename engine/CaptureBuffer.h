#pragma once

#include <juce_core/juce_core.h>
#include "engine/RunState.h"
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace tg
{
/** Up to 60 seconds of the processor's input with one peak per 1024 frames.

    Only prepare() replaces the storage, and the host never runs it alongside the
    audio thread, so write() takes no lock. Every message-thread reader holds `lock`. */
class CaptureBuffer
{
public:
    static constexpr int framesPerPeak = 1024;
    static constexpr double maxSeconds = 60.0;

    /** Sizes the storage for `rate`, discarding any capture. Never concurrent with write(). */
    void prepare (double rate, int channels);

    void start();
    void stop() noexcept { run.stop(); }
    bool isCapturing() const noexcept { return run.isRunning(); }

    /** Audio thread: appends a block of input while capturing; ends the capture when full. */
    void write (const float* const* channelData, int numChannels, int numSamples) noexcept;

    double getCapturedSeconds() const noexcept;
    std::uint64_t getWritePosition() const noexcept { return run.getPosition(); }
    std::uint64_t getCapacity() const;
    double getRate() const noexcept { return rate.load(); }
    int getNumChannels() const;
    std::size_t getNumPeakEntries() const;

    /** Copies every captured channel; false (outputs untouched) when nothing was captured. */
    bool getCapturedAudio (std::vector<std::vector<float>>& out, double& outRate) const;

    /** The peak entries that hold captured audio: those below write position / 1024 + 1. */
    std::vector<float> readPeaks() const;

private:
    std::vector<std::vector<float>> buffer;            // replaced under `lock` only
    std::unique_ptr<std::atomic<float>[]> peaks;       // relaxed atomics: raised by the audio thread, read and zeroed here
    std::size_t numPeaks = 0;
    // Capturing, and the write position published after samples and peaks. A restart from the
    // message thread always wins over a block that is being written at the same moment.
    RunState<std::uint64_t> run;
    std::atomic<double> rate { 44100.0 };
    int channelCount = 2;
    mutable juce::CriticalSection lock;                // never taken by the audio thread
};
} // namespace tg
