/*
 * Measures what ResourceProvider::serve costs when it answers the page's heaviest local requests,
 * and what encoding a capture costs on its own. The capture case first drives the processor's own
 * processBlock until its capture ends, so every served request carries a full recording. The
 * embedded-file case searches BinaryData for the largest resource and asks for it under
 * "/assets/". Each serve call reports its result through a callback, and the benchmark keeps only
 * the byte count for the throughput figures.
 */
#include <benchmark/benchmark.h>
#include "editor/ResourceProvider.h"
#include "editor/WavCodec.h"
#include "engine/ThimbleGrooveProcessor.h"

#include <BinaryData.h>
#include <cmath>

// What the message thread spends answering the page's largest local requests: the whole
// 60-second stereo capture as "capture.wav", and the biggest embedded file.

static void BM_ServeFullCapture (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 4096;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    ThimbleGrooveProcessor processor;
    processor.prepareToPlay (rate, block);
    processor.startCapture();
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // Feeds 4096-frame blocks until the processor stops capturing by itself, so the provider later
    // serves a capture that has filled its whole length.
    while (processor.isCapturing())
    {
        // The buffer is refilled before each block because processBlock works on it in place and
        // may leave other samples behind.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.01f * (float) i));
        processor.processBlock (buffer, midi);
    }

    tg::ResourceProvider provider (processor, {});
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        // The callback records the response size, or 0 if serve gives no resource. The same id is
        // asked for on every iteration.
        provider.serve ("/capture.wav?id=1", [&] (std::optional<tg::WebResource> r) { bytes = r ? r->data.size() : 0; });
        benchmark::DoNotOptimize (bytes);
    }
    state.counters["file_bytes"] = (double) bytes;
    // Iterations times bytes per response lets the library report throughput alongside time.
    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) bytes);
}
BENCHMARK (BM_ServeFullCapture)->Unit (benchmark::kMillisecond);

static void BM_WriteCaptureWav (benchmark::State& state)
{
    // 60 × 48000 = 2,880,000 constant samples per channel. This times the WAV encoding alone, with
    // no processor or provider involved.
    const std::vector<std::vector<float>> channels (2, std::vector<float> (60 * 48000, 0.3f));
    for (auto _ : state)
    {
        auto file = tg::writeCaptureWav (channels, 48000.0);
        benchmark::DoNotOptimize (file.data());
    }
}
BENCHMARK (BM_WriteCaptureWav)->Unit (benchmark::kMillisecond);

static void BM_ServeLargestEmbeddedFile (benchmark::State& state)
{
    juce::String largest;
    int largestSize = -1;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        int size = 0;
        BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        // A strict comparison, so the earliest resource wins a tie for the largest size.
        if (size > largestSize)
        {
            largestSize = size;
            largest = BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]);
        }
    }
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    ThimbleGrooveProcessor processor;
    tg::ResourceProvider provider (processor, {});
    // The lookup uses the original filename, not the mangled BinaryData symbol name.
    const auto path = "/assets/" + largest;
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        provider.serve (path, [&] (std::optional<tg::WebResource> r) { bytes = r ? r->data.size() : 0; });
        benchmark::DoNotOptimize (bytes);
    }
    state.SetLabel (largest.toStdString());
    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) bytes);
}
BENCHMARK (BM_ServeLargestEmbeddedFile)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
