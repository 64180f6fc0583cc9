// The page's messages to the native side: the input is the text the page posts (one message
// object, or an array of them sent one after another, such as a chunked upload), parsed by
// the framework's JSON reader and handed to the dispatcher as the editor does. A few audio
// blocks follow, so what the messages set up is also played.

#include "FuzzHarness.h"
#include "editor/MessageDispatcher.h"
#include "editor/NativeState.h"
#include "editor/WavCodec.h"
#include "support/ProcessorHarness.h"

#include <cstdint>
#include <memory>

namespace
{
/** Counts events and looks at each payload's text form, the way the page would receive it. */
struct TextSink : tg::BridgeEventSink
{
    std::size_t events = 0;
    void emit (const juce::Identifier& eventId, const juce::var& payload) override
    {
        TG_FUZZ_CHECK (eventId.isValid());
        if (juce::JSON::toString (payload, true).isNotEmpty())
            ++events;
    }
};

struct Host
{
    std::unique_ptr<ThimbleGrooveProcessor> processor = tg::test::makeProcessor();
    tg::test::FakePlayHead head;
    TextSink sink;
    double ppq = 0.0;
    double clockMs = 0.0;

    Host()
    {
        processor->prepareToPlay (48000.0, blockSize);
        processor->setPlayHead (&head);
    }

    void runBlocks (int count)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < count; ++i)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (true);
            info.setPpqPosition (ppq);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            head.position = info;
            buffer.clear();
            processor->processBlock (buffer, midi);
            ppq += blockSize / 48000.0 * 2.0; // beats at 120 per minute
        }
    }

    static constexpr int blockSize = 512;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Host host;

    tg::MessageDispatcher::Services services;
    services.pushNativeState = [] { host.sink.emit (tg::bridge::fromNative, tg::makeNativeState (*host.processor, 0)); };
    services.decodeWav = tg::decodeWavBase64;
    services.openUrl = [] (const juce::String& url) { TG_FUZZ_CHECK (url.startsWith ("https://")); return true; };
    services.nowMs = [] { return host.clockMs; };
    tg::MessageDispatcher::Limits limits;
    limits.maxSourceBytes = 1u << 20; // the same rules at a size a fuzz input can reach

    tg::MessageDispatcher dispatcher (*host.processor, host.sink, services, limits);

    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    if (const auto* list = parsed.getArray())
    {
        for (const auto& message : *list)
        {
            dispatcher.handleNativeMessage (message);
            host.clockMs += 10000.0;
            dispatcher.dropStalledUpload();
        }
    }
    else
    {
        dispatcher.handleNativeMessage (parsed);
    }
    TG_FUZZ_CHECK (dispatcher.getUploadedBytes() <= limits.maxSourceBytes);

    host.runBlocks (2);
    return 0;
}
