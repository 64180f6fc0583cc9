#include <benchmark/benchmark.h>
#include "engine/ThimbleGrooveProcessor.h"

#include <cmath>

// The audio callback with a looping audition playing: one 512-frame stereo block at 48 kHz,
// reported as a fraction of the block's real time. The loop is a 44.1 kHz stereo bar (two
// seconds), so every sample is interpolated; range(0) = 1 adds a one-shot on top.
static void BM_ProcessBlockWithLoop (benchmark::State& state)
{
    const bool withShot = state.range (0) != 0;
    constexpr double rate = 48000.0;
    constexpr int frames = 512;
    constexpr double sourceRate = 44100.0;

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    ThimbleGrooveProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor.prepareToPlay (rate, frames);

    juce::AudioBuffer<float> loop (2, (int) (sourceRate * 2.0));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < loop.getNumSamples(); ++i)
            loop.setSample (ch, i, 0.25f * std::sin (0.01f * (float) i + (float) ch));
    processor.setLoopSource (std::move (loop), sourceRate, 1.9);
    processor.startLoop (0.0);

    juce::AudioBuffer<float> shot (1, (int) sourceRate);
    for (int i = 0; i < shot.getNumSamples(); ++i)
        shot.setSample (0, i, 0.5f * std::exp (-0.001f * (float) i));
    if (withShot)
        processor.setShotSource (std::move (shot), sourceRate);

    juce::AudioBuffer<float> buffer (2, frames);
    juce::MidiBuffer midi;
    std::int64_t blocks = 0;
    for (auto _ : state)
    {
        if (withShot && ! processor.isPreviewPlaying())
            processor.startLoop (0.0);
        if (withShot && (blocks % 64) == 0)
            processor.startShot (0.0);
        buffer.clear();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
        ++blocks;
    }
    const double blockSeconds = frames / rate;
    state.counters["realtime_fraction"] = benchmark::Counter ((double) blocks * blockSeconds,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (withShot ? "loop and one-shot" : "loop");
}
BENCHMARK (BM_ProcessBlockWithLoop)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
