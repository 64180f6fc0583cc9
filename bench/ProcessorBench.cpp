#include <benchmark/benchmark.h>
#include "engine/ThimbleGrooveProcessor.h"

#include <cmath>

// Cost of one 512-frame stereo block at 48 kHz, reported as a fraction of the block's real time.
static void BM_ProcessBlock (benchmark::State& state)
{
    const bool capturing = state.range (0) != 0;
    constexpr double rate = 48000.0;
    constexpr int frames = 512;

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    ThimbleGrooveProcessor processor;
    processor.prepareToPlay (rate, frames);

    juce::AudioBuffer<float> source (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            source.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (i + ch)));
    juce::AudioBuffer<float> buffer (2, frames);
    juce::MidiBuffer midi;

    std::int64_t blocks = 0;
    for (auto _ : state)
    {
        // Restart before the 60-second buffer fills so every block does the capture work.
        if (capturing && ! processor.isCapturing())
            processor.startCapture();
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
        ++blocks;
    }
    const double blockSeconds = frames / rate;
    state.counters["realtime_fraction"] = benchmark::Counter ((double) blocks * blockSeconds,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (capturing ? "capture on" : "capture off");
    state.counters["block_real_time_us"] = blockSeconds * 1e6;
}
BENCHMARK (BM_ProcessBlock)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
