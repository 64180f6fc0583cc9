/*
 * Checks loadKitSample against real WAV text made by encodeWavBase64. A note outside 0 to 127 is
 * refused before the decoder is called at all. A WAV that fails to decode leaves the pad that was
 * already in the slot. A one-sample WAV is reported as accepted, yet the slot then reports it is
 * not loaded.
 */
#include <gtest/gtest.h>
#include "support/ProcessorHarness.h"
#include "editor/KitUpload.h"
#include "editor/WavCodec.h"

using namespace tg;
using namespace tg::test;

namespace
{
// Encodes a silent mono buffer of the given length at the given rate as base64 WAV text.
juce::String padWav (int length, double rate)
{
    juce::AudioBuffer<float> b (1, length);
    b.clear();
    return encodeWavBase64 (b, rate);
}
} // namespace

TEST (KitUpload, ANoteOutsideTheKitIsRefusedBeforeAnythingIsDecoded)
{
    struct Case { const char* name; int note; bool decoded; bool loaded; };
    const Case cases[] = {
        { "note 36", 36, true, true },
        { "note 0", 0, true, true },
        { "note 127", 127, true, true },
        { "note 128", 128, false, false },
        { "no note (-1)", -1, false, false },
    };
    const auto wav = padWav (100, 44100.0);
    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        int decodes = 0;
        // Wraps the real decoder to count its calls, which shows whether the note check comes
        // before any decoding.
        const WavDecoder counting = [&] (const juce::String& text, juce::AudioBuffer<float>& buffer, double& rate) {
            ++decodes;
            return decodeWavBase64 (text, buffer, rate);
        };
        // Note 128 and note -1 both return false with zero decodes. Notes 0, 36 and 127 decode
        // once and load.
        EXPECT_EQ (loadKitSample (*p, wav, c.note, 0, counting), c.loaded) << c.name;
        EXPECT_EQ (decodes, c.decoded ? 1 : 0) << c.name;
        EXPECT_EQ (p->isKitSlotLoaded (c.note), c.loaded) << c.name;
    }
}

TEST (KitUpload, AWavThatDoesNotDecodeKeepsTheSlot)
{
    auto p = makeProcessor();
    ASSERT_TRUE (loadKitSample (*p, padWav (100, 44100.0), 38, 0, decodeWavBase64));
    // Three inputs that do not decode, each tried against the pad loaded just before. The slot
    // must still report loaded after each one.
    for (const char* bad : { "", "not base64!", "UklGRg==" })
    {
        EXPECT_FALSE (loadKitSample (*p, bad, 38, 0, decodeWavBase64)) << bad;
        EXPECT_TRUE (p->isKitSlotLoaded (38)) << bad;
    }
}

TEST (KitUpload, AOneSampleWavFillsTheSlotButIsNotLoaded)
{
    auto p = makeProcessor();
    ASSERT_TRUE (loadKitSample (*p, padWav (100, 44100.0), 42, 1, decodeWavBase64));
    // Acceptance and sounding differ: the call returns true because the slot was filled, but
    // isKitSlotLoaded is false for a single sample.
    EXPECT_TRUE (loadKitSample (*p, padWav (1, 44100.0), 42, 1, decodeWavBase64));
    EXPECT_FALSE (p->isKitSlotLoaded (42));
}
