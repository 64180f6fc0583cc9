#include <benchmark/benchmark.h>
#include "engine/ThimbleGrooveProcessor.h"
#include "editor/ResourceProvider.h"
#include "editor/WavReader.h"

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

// The same block with all 24 kit voices sounding and a capture running: 24 stereo pads of
// four seconds at 44.1 kHz (so every voice interpolates), struck again before they end.
static void BM_ProcessBlockWith24Voices (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int frames = 512;
    constexpr double padRate = 44100.0;
    constexpr int voices = tg::KitVoices::numVoices;

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    ThimbleGrooveProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor.prepareToPlay (rate, frames);

    for (int v = 0; v < voices; ++v)
    {
        juce::AudioBuffer<float> pad (2, (int) padRate * 4);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < pad.getNumSamples(); ++i)
                pad.setSample (ch, i, 0.05f * std::sin (0.003f * (float) (i * (v + 1) + ch)));
        processor.setKitSample (36 + v, std::move (pad), padRate, 0);
    }

    juce::MidiBuffer strike, none;
    for (int v = 0; v < voices; ++v)
        strike.addEvent (juce::MidiMessage::noteOn (10, 36 + v, (juce::uint8) (60 + v)), v * 8);

    juce::AudioBuffer<float> source (2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            source.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (i + ch)));
    juce::AudioBuffer<float> buffer (2, frames);

    std::int64_t blocks = 0;
    for (auto _ : state)
    {
        if (! processor.isCapturing())
            processor.startCapture();
        buffer.makeCopyOf (source, true);
        // Struck every 256 blocks (2.7 s): all 24 keep sounding. Nothing drains the hit queue,
        // so once it is full the hits are dropped, as in a host with no editor open.
        processor.processBlock (buffer, (blocks % 256) == 0 ? strike : none);
        benchmark::ClobberMemory();
        ++blocks;
    }
    int sounding = 0;
    for (const auto& v : processor.getKitVoices())
        sounding += v.note != -1 ? 1 : 0;
    state.counters["voices_sounding"] = sounding;

    const double blockSeconds = frames / rate;
    state.counters["realtime_fraction"] = benchmark::Counter ((double) blocks * blockSeconds,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["block_real_time_us"] = blockSeconds * 1e6;
    state.SetLabel ("24 voices, capture on");
}
BENCHMARK (BM_ProcessBlockWith24Voices)->Unit (benchmark::kMicrosecond);

// One pad of the page's kit upload on the message thread: the sample goes to its slot and is
// told apart for the saved state, as an embedded one-shot (arg 0: the built-in kick at a pad
// level) or as audio of the user's own (arg 1: a second of stereo noise).
static void BM_LoadKitPad (benchmark::State& state)
{
    juce::AudioBuffer<float> pad;
    double rate = 44100.0;
    if (state.range (0) == 0)
    {
        const auto kick = tg::findEmbeddedResource ("kick-7QJLqPNU.wav");
        if (! kick || ! tg::readWav (kick->data.data(), kick->data.size(), pad, rate))
        {
            state.SkipWithError ("no embedded kick");
            return;
        }
        for (int i = 0; i < pad.getNumSamples(); ++i)
            pad.setSample (0, i, std::floor (pad.getSample (0, i) * 0.7f * 32767.0f + 0.5f) / 32768.0f);
    }
    else
    {
        pad.setSize (2, 44100);
        juce::Random random (5);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < pad.getNumSamples(); ++i)
                pad.setSample (c, i, (float) random.nextInt ({ -20000, 20000 }) / 32768.0f);
    }
    ThimbleGrooveProcessor processor;
    for (auto _ : state)
        processor.setKitSample (36, pad, rate, 0);
}
BENCHMARK (BM_LoadKitPad)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// The host asks for the state (a loop-less project with a kit of sixteen user pads of half a
// second each): what a save costs the thread the host asks on.
static void BM_SaveStateWithAKit (benchmark::State& state)
{
    ThimbleGrooveProcessor processor;
    juce::Random random (9);
    for (int note = 36; note < 52; ++note)
    {
        juce::AudioBuffer<float> pad (2, 22050);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < pad.getNumSamples(); ++i)
                pad.setSample (c, i, (float) random.nextInt ({ -20000, 20000 }) / 32768.0f);
        processor.setKitSample (note, std::move (pad), 44100.0, 0);
    }
    juce::MemoryBlock blob;
    for (auto _ : state)
    {
        processor.getStateInformation (blob);
        benchmark::DoNotOptimize (blob.getData());
    }
    state.counters["bytes"] = (double) blob.getSize();
}
BENCHMARK (BM_SaveStateWithAKit)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
