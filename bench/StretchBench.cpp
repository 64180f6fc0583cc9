#include <benchmark/benchmark.h>
#include "editor/StretchJob.h"

#include <cmath>
#include <random>

// The native offline stretch of the audition: 30 seconds of a stereo 44.1 kHz drum-like loop
// (decaying noise bursts every eighth at 120 BPM over a low tone) stretched to a given ratio,
// reported per run and as seconds of input stretched per second.
static void BM_StretchThirtySecondsStereo (benchmark::State& state)
{
    const double ratio = (double) state.range (0) / 100.0;
    constexpr double rate = 44100.0;
    constexpr int seconds = 30;
    juce::AudioBuffer<float> input (2, (int) rate * seconds);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const int eighth = (int) (rate * 0.25);
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const float t = (float) (i % eighth) / (float) rate;
        const float v = 0.5f * noise (random) * std::exp (-t / 0.03f) + 0.2f * std::sin (0.01f * (float) i);
        input.setSample (0, i, v);
        input.setSample (1, i, 0.9f * v);
    }
    const int outLen = (int) tg::stretchOutputFrames (input.getNumSamples(), ratio);
    for (auto _ : state)
    {
        auto out = tg::stretchToLength (input, rate, outLen);
        benchmark::DoNotOptimize (out);
    }
    state.counters["input_seconds"] = benchmark::Counter ((double) seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_StretchThirtySecondsStereo)->Arg (50)->Arg (200)->Unit (benchmark::kMillisecond)->MinTime (2.0);

BENCHMARK_MAIN();
