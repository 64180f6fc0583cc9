#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tg::test
{
/** Stands in for a host's audio thread that keeps real time: the processor is prepared and
    called with one block of `frames` stereo frames each time a block's duration has passed,
    until this is destroyed. The transport reports nothing (no play head). */
class RealTimeHost
{
public:
    explicit RealTimeHost (juce::AudioProcessor& p, double sampleRate = 48000.0, int frames = 512)
        : processor (p)
    {
        processor.prepareToPlay (sampleRate, frames);
        const auto period = std::chrono::microseconds ((long long) (frames / sampleRate * 1e6));
        thread = std::thread ([this, frames, period] {
            juce::AudioBuffer<float> buffer (2, frames);
            juce::MidiBuffer midi;
            auto next = std::chrono::steady_clock::now();
            while (! quit.load())
            {
                late.store (std::chrono::duration<double> (std::chrono::steady_clock::now() - next).count());
                buffer.clear();
                processor.processBlock (buffer, midi);
                next += period;
                std::this_thread::sleep_until (next);
            }
        });
    }

    ~RealTimeHost()
    {
        quit.store (true);
        thread.join();
    }

    /** How late the last block began against its time, in seconds. A busy machine starts
        blocks late and then catches up; until it has, a loop that the processor moves on from
        its last block stands this far behind where the blocks' own time puts it. Any thread. */
    double lateSeconds() const noexcept { return late.load(); }

    RealTimeHost (const RealTimeHost&) = delete;
    RealTimeHost& operator= (const RealTimeHost&) = delete;

private:
    juce::AudioProcessor& processor;
    std::atomic<bool> quit { false };
    std::atomic<double> late { 0.0 };
    std::thread thread;
};
} // namespace tg::test
