// The page's WAV reader: the input is the file the page would send, base64-encoded as the
// bridge carries it.

#include "FuzzHarness.h"
#include "editor/WavCodec.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::Base64::toBase64 (data, size);

    juce::AudioBuffer<float> buffer;
    double rate = -1.0;
    if (! tg::decodeWavBase64 (text, buffer, rate))
    {
        TG_FUZZ_CHECK (buffer.getNumChannels() == 0 && rate == -1.0); // a refusal leaves the outputs alone
        return 0;
    }

    TG_FUZZ_CHECK (buffer.getNumChannels() > 0 && buffer.getNumSamples() > 0);
    // Every sample is read, so a frame the reader claimed but never wrote is touched under the sanitizers.
    const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());
    TG_FUZZ_CHECK (! (peak < 0.0f));
    return 0;
}
