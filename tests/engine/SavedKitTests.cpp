/*
 * Checks that a processor's saved state carries its drum kit. Built-in one-shots and named demo
 * loops are kept by name, and the user's own samples as 16-bit WAV data up to
 * maxSavedKitAudioBytes. A reopened blob must voice the same notes with the same sound before any
 * editor exists. The support fixtures do the round trip: upload puts pads on a processor, saveOf
 * takes its state, reopened builds a new processor from a blob and play renders a note. Other
 * tests cover a state saved without a kit, malformed pads that must be left out, and a memory
 * bound on loading crafted projects, measured with the counting allocator.
 */
#include <gtest/gtest.h>
#include "support/CountingMalloc.h"
#include "support/KitFixtures.h"
#include "support/WavFixtures.h"
#include "engine/DefaultKit.h"
#include "engine/EmbeddedOneShots.h"
#include "engine/SavedState.h"

#include <BinaryData.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace tg;
using namespace tg::test;

namespace
{
// Aliases of the kit fixtures' rate and block, so these processors are prepared as the fixtures
// expect.
constexpr double hostRate = kitHostRate;
constexpr int block = kitBlock;

/** The state of a processor saved with a source and an edit state by the build before kits
    were kept (its own writer's bytes, kept here as they were). */
const unsigned char stateBeforeKits[] = {
    0x54, 0x68, 0x69, 0x6d, 0x62, 0x6c, 0x65, 0x47, 0x72, 0x6f, 0x6f, 0x76, 0x65, 0x00, 0x01, 0x06,
    0x76, 0x65, 0x72, 0x73, 0x69, 0x6f, 0x6e, 0x00, 0x01, 0x05, 0x01, 0x02, 0x00, 0x00, 0x00, 0x75,
    0x69, 0x53, 0x74, 0x61, 0x74, 0x65, 0x00, 0x01, 0x2c, 0x05, 0x7b, 0x22, 0x67, 0x72, 0x69, 0x64,
    0x44, 0x69, 0x76, 0x22, 0x3a, 0x31, 0x36, 0x2c, 0x22, 0x73, 0x77, 0x69, 0x6e, 0x67, 0x22, 0x3a,
    0x30, 0x2e, 0x35, 0x34, 0x2c, 0x22, 0x6e, 0x61, 0x6d, 0x65, 0x22, 0x3a, 0x22, 0x43, 0x61, 0x66,
    0xc3, 0xa9, 0x22, 0x7d, 0x00, 0x73, 0x72, 0x63, 0x4e, 0x61, 0x6d, 0x65, 0x00, 0x01, 0x10, 0x05,
    0x42, 0x72, 0xc3, 0xbc, 0x63, 0x6b, 0x65, 0x20, 0x39, 0x32, 0x2e, 0x77, 0x61, 0x76, 0x00, 0x73,
    0x72, 0x63, 0x42, 0x70, 0x6d, 0x00, 0x01, 0x09, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x57,
    0x40, 0x73, 0x72, 0x63, 0x44, 0x65, 0x6d, 0x6f, 0x00, 0x01, 0x01, 0x03, 0x73, 0x72, 0x63, 0x57,
    0x61, 0x76, 0x00, 0x01, 0x31, 0x08, 0x52, 0x49, 0x46, 0x46, 0x28, 0x00, 0x00, 0x00, 0x57, 0x41,
    0x56, 0x45, 0x66, 0x6d, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x44, 0xac,
    0x00, 0x00, 0x88, 0x58, 0x01, 0x00, 0x02, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x04, 0x00,
    0x00, 0x00, 0x00, 0x40, 0x00, 0xc0, 0x00
};
} // namespace

//==============================================================================
TEST (SavedKit, AReopenedProcessorSoundsTheKitItWasSavedWithBeforeAnyEditorRuns)
{
    // A Pad gives the note, its sound and an optional third value, the choke group, read below as
    // group.
    struct Case { const char* name; std::vector<Pad> pads; float velCurve; };
    const Case cases[] = {
        { "built-in one-shots at their pad levels",
          { { 36, builtInPad ("kick-7QJLqPNU.wav", 1.0) }, { 38, builtInPad ("snare-XLNZRdyd.wav", 0.5) },
            { 42, builtInPad ("hat-zrbPMS1Y.wav", 1.0), 1 }, { 46, builtInPad ("openhat-BEeYQJmP.wav", 0.7), 1 } },
          1.45f },
        { "the user's own samples, mono and stereo",
          { { 36, userPad (1, 20000, 1) }, { 38, userPad (2, 15000, 2) }, { 42, userPad (2, 9000, 3), 1 } }, 0.7f },
        // The choke group is the page's to number.
        { "pads in a choke group numbered far out", { { 42, userPad (1, 9000, 4), 300000 }, { 46, userPad (1, 9000, 5), 300000 },
          { 36, userPad (1, 9000, 6), -7 }, { 38, userPad (1, 9000, 7), -7 } }, 1.0f },
        { "a built-in one-shot raised until it clips", { { 36, builtInPad ("kick-ean3Oq0g.wav", 2.0) } }, 1.0f },
    };
    for (const auto& c : cases)
    {
        auto saved = makeProcessor();
        saved->prepareToPlay (hostRate, block);
        upload (*saved, c.pads, c.velCurve);
        const auto blob = saveOf (*saved);

        // The kit must sound with getActiveEditor still null, so restoring it cannot wait on the
        // editor.
        auto again = reopened (blob);
        EXPECT_EQ (again->getActiveEditor(), nullptr) << c.name;
        EXPECT_EQ (again->getVelocityCurve(), c.velCurve) << c.name;
        for (const auto& pad : c.pads)
        {
            EXPECT_TRUE (again->isKitSlotLoaded (pad.note)) << c.name << ", note " << pad.note;
            const auto before = play (*saved, pad.note);
            const auto after = play (*again, pad.note);
            // A floor on loudness, because a silent note on both processors would also pass the
            // difference check below.
            EXPECT_GT (after.getMagnitude (0, after.getNumSamples()), 0.05f) << c.name << ", note " << pad.note;
            // The same sound, to within the last bit of a 16-bit sample.
            EXPECT_LT (largestDifference (before, after), 1.0e-4f) << c.name << ", note " << pad.note;
        }
        // The pads of a group still choke each other.
        if (c.pads.size() > 3 && c.pads[2].group == c.pads[3].group)
        {
            const int ringing = c.pads[3].note, choking = c.pads[2].note;
            juce::MidiBuffer both;
            // Both notes go in one block on channel 10, the ringing one at sample 0 and the
            // choking one at sample 200. Exactly one voice of the ringing note must then be
            // releasing.
            both.addEvent (juce::MidiMessage::noteOn (10, ringing, (juce::uint8) 100), 0);
            both.addEvent (juce::MidiMessage::noteOn (10, choking, (juce::uint8) 100), 200);
            juce::AudioBuffer<float> buffer (2, block);
            buffer.clear();
            again->processBlock (buffer, both);
            int releasing = 0;
            for (const auto& v : again->getKitVoices())
                releasing += v.note == ringing && v.releasing ? 1 : 0;
            EXPECT_EQ (releasing, 1) << c.name;
        }
    }
}

TEST (SavedKit, BuiltInPadsAreSavedByNameAndTheUsersAudioUpToTheCap)
{
    // Frames of stereo 16-bit audio in m MiB at four bytes each: mib (3) is 3 × 1,048,576 / 4 =
    // 786,432 frames, and userPad (2, mib (3), …) makes a 3 MiB file.
    const auto mib = [] (double m) { return (int) (m * 1024 * 1024 / 4); }; // stereo 16-bit frames
    struct Case
    {
        const char* name;
        std::vector<Pad> pads;
        std::vector<int> kept, leftOut;
        // The upper bound on the saved blob's size for the case.
        std::size_t largestBlob;
    };
    const auto kick = builtInPad ("kick-7QJLqPNU.wav", 1.0), snare = builtInPad ("snare-XLNZRdyd.wav", 1.0);
    const auto crash = builtInPad ("crash-kFKdaQpN.wav", 0.8), shared = userPad (2, mib (5), 9);
    // In the second case the third 3 MiB file does not fit after the first two, yet the 500-frame
    // file after it still does. The writer skips what does not fit and goes on, and the built-in
    // crash is kept by name. The third case relies on the shared file counting once, so the 2 MiB
    // file after it is kept.
    const Case cases[] = {
        // The session kit on sixteen notes, its fallback voices playing the same files.
        { "a built-in kit",
          { { 36, kick }, { 38, snare }, { 42, builtInPad ("hat-zrbPMS1Y.wav", 1.0), 1 }, { 46, builtInPad ("openhat-BEeYQJmP.wav", 1.0), 1 },
            { 49, crash }, { 51, builtInPad ("ride-DAGzUVCY.wav", 1.0) }, { 50, builtInPad ("htom-DKcSYbeQ.wav", 1.0) },
            { 47, builtInPad ("mtom-CEC6uBLL.wav", 1.0) }, { 43, builtInPad ("ftom-CssopAw0.wav", 1.0) }, { 52, crash },
            { 53, builtInPad ("ride-DAGzUVCY.wav", 0.5) }, { 44, builtInPad ("hat-zrbPMS1Y.wav", 0.9), 1 }, { 54, builtInPad ("hat-zrbPMS1Y.wav", 1.0) },
            { 56, builtInPad ("ride-DAGzUVCY.wav", 1.0) }, { 39, snare }, { 37, snare } },
          { 36, 38, 42, 46, 49, 51, 50, 47, 43, 52, 53, 44, 54, 56, 39, 37 }, {}, 4096 },
        { "the user's samples beyond the cap, in their loading order",
          { { 36, userPad (2, mib (3), 1) }, { 38, userPad (2, mib (3), 2) }, { 42, userPad (2, mib (3), 3) }, { 46, userPad (1, 500, 4) },
            { 49, crash } },
          { 36, 38, 46, 49 }, { 42 }, maxSavedKitAudioBytes + 65536 },
        { "one sample on two notes counts once",
          { { 38, shared }, { 39, shared }, { 36, userPad (2, mib (2), 5) }, { 37, userPad (1, 1000, 6) } },
          { 38, 39, 36, 37 }, {}, maxSavedKitAudioBytes + 65536 },
    };
    for (const auto& c : cases)
    {
        auto saved = makeProcessor();
        upload (*saved, c.pads);
        const auto blob = saveOf (*saved);
        // The built-in kit must fit in 4096 bytes, which leaves no room for its audio. Cases with
        // user audio may exceed the cap by 64 KiB at most.
        EXPECT_LE (blob.getSize(), c.largestBlob) << c.name;

        auto again = reopened (blob);
        for (const int note : c.kept)
            EXPECT_TRUE (again->isKitSlotLoaded (note)) << c.name << ", note " << note;
        for (const int note : c.leftOut)
            EXPECT_FALSE (again->isKitSlotLoaded (note)) << c.name << ", note " << note;
        // What was reopened saves the same again.
        EXPECT_TRUE (saveOf (*again) == blob) << c.name;
    }
}

TEST (SavedKit, AStateSavedBeforeKitsWereKeptReadsAsItDidAndLeavesTheKitAlone)
{
    // readSavedState parses the blob without a processor. A state with no kit leaves the kit
    // optional empty.
    const auto restored = readSavedState (stateBeforeKits, sizeof (stateBeforeKits));
    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->restore.uiState, juce::String::fromUTF8 ("{\"gridDiv\":16,\"swing\":0.54,\"name\":\"Caf\xc3\xa9\"}"));
    EXPECT_EQ (restored->restore.srcName, juce::String::fromUTF8 ("Br\xc3\xbc" "cke 92.wav"));
    EXPECT_EQ (restored->restore.srcBpm, 92.25);
    EXPECT_FALSE (restored->restore.srcDemo);
    EXPECT_EQ (restored->restore.srcWav.getSize(), 48u);
    EXPECT_FALSE (restored->kit.has_value());

    // A processor whose page has already loaded a kit keeps it.
    auto p = makeProcessor();
    p->prepareToPlay (hostRate, block);
    upload (*p, { { 36, userPad (1, 4000, 7) } });
    // Restoring a kit-less state must leave the kit already loaded on note 36 in place while still
    // taking the restore fields.
    p->setStateInformation (stateBeforeKits, (int) sizeof (stateBeforeKits));
    EXPECT_EQ (p->getRestoreSnapshot().srcName, restored->restore.srcName);
    EXPECT_TRUE (p->isKitSlotLoaded (36));
    EXPECT_GT (play (*p, 36).getMagnitude (0, 20 * block), 0.05f);

    // A processor without a kit saves the same blob as before.
    auto fresh = makeProcessor();
    fresh->setStateInformation (stateBeforeKits, (int) sizeof (stateBeforeKits));
    const auto again = saveOf (*fresh);
    // No kit means no kit child is written, so the blob must re-save identical to the one read.
    EXPECT_TRUE (again == juce::MemoryBlock (stateBeforeKits, sizeof (stateBeforeKits)));
}

TEST (SavedKit, PadsThatMakeNoSenseAreLeftOutAndTheRestStillSounds)
{
    // 3000 mono frames of a half-scale sine, written by the native writer: the one sample here
    // that must load.
    const auto good = [] {
        juce::AudioBuffer<float> b (1, 3000);
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
        return writePcm16Wav (b, 44100.0);
    }();
    // The same audio in the forms the writer never writes: 32-bit float and 24-bit integer.
    const auto otherForm = [] (int code, int bits) {
        std::vector<std::uint8_t> data;
        for (int i = 0; i < 3000; ++i)
        {
            const float x = 0.5f * std::sin ((float) i * 0.05f);
            std::uint32_t word = 0;
            if (code == 3)
                std::memcpy (&word, &x, sizeof word);
            else
                word = (std::uint32_t) (std::int32_t) std::lround (x * 8388608.0);
            putLE (data, word, bits / 8);
        }
        const auto file = riffFile ({ chunk ("fmt ", fmtBody (code, 1, 44100, bits)), chunk ("data", data) });
        return juce::MemoryBlock (file.data(), file.size());
    };
    // Pads refer to these by index: 0 loads, 1 is 21 bytes of text, 2 is float and 3 is 24-bit.
    const juce::MemoryBlock samples[] = { good, juce::MemoryBlock ("RIFF but nothing more", 21), otherForm (3, 32), otherForm (1, 24) };
    // Note and group are set first, so a case's own properties override them: "note" 40.5 replaces
    // the 0 passed in.
    const auto pad = [] (int note, std::initializer_list<std::pair<const char*, juce::var>> properties) {
        juce::ValueTree t ("Pad");
        t.setProperty ("note", note, nullptr);
        t.setProperty ("group", 0, nullptr);
        for (const auto& [name, value] : properties)
            t.setProperty (name, value, nullptr);
        return t;
    };
    struct Case { const char* name; juce::ValueTree pad; };
    const Case cases[] = {
        { "a note outside the kit", pad (128, { { "sample", 0 } }) },
        { "a note that is no whole number", pad (0, { { "note", 40.5 }, { "sample", 0 } }) },
        { "a choke group that is no number", pad (41, { { "group", juce::var (good) }, { "sample", 0 } }) },
        { "a sample that is not there", pad (42, { { "sample", 7 } }) },
        { "a sample that is no WAV", pad (43, { { "sample", 1 } }) },
        { "a sample of 32-bit floats", pad (52, { { "sample", 2 } }) },
        { "a sample of 24-bit integers", pad (53, { { "sample", 3 } }) },
        { "a one-shot the plug-in does not hold", pad (44, { { "oneShot", "../../../etc/passwd" }, { "gain", 1.0 }, { "channels", 1 } }) },
        { "a one-shot that is no WAV", pad (45, { { "oneShot", "plugin.html" }, { "gain", 1.0 }, { "channels", 1 } }) },
        { "a level that is no number", pad (46, { { "oneShot", "kick-7QJLqPNU.wav" }, { "gain", std::nan ("") }, { "channels", 1 } }) },
        { "a level beyond reason", pad (47, { { "oneShot", "kick-7QJLqPNU.wav" }, { "gain", 1.0e9 }, { "channels", 1 } }) },
        { "channels beyond a WAV's", pad (48, { { "oneShot", "kick-7QJLqPNU.wav" }, { "gain", 1.0 }, { "channels", 4000 } }) },
        { "a demo loop at a level beyond reason", pad (49, { { "oneShot", "foundry-128-Fd3kR9wQ.wav" }, { "gain", 1.0e9 }, { "channels", 1 } }) },
        { "a demo loop in channels beyond a WAV's", pad (50, { { "oneShot", "foundry-128-Fd3kR9wQ.wav" }, { "gain", 1.0 }, { "channels", 9 } }) },
        { "a demo loop's name with another content tag", pad (51, { { "oneShot", "foundry-128-XXXXXXXX.wav" }, { "gain", 1.0 }, { "channels", 1 } }) },
    };
    for (const auto& c : cases)
    {
        // The state tree is built by hand: a Kit holding every sample as WAV bytes, then the
        // case's bad pad, then a good pad on 36 that uses sample 0. It goes under a root at
        // version 2.
        juce::ValueTree kit ("Kit");
        for (const auto& bytes : samples)
        {
            juce::ValueTree sample ("Sample");
            sample.setProperty ("wav", juce::var (bytes), nullptr);
            kit.appendChild (sample, nullptr);
        }
        kit.appendChild (c.pad.createCopy(), nullptr);
        kit.appendChild (pad (36, { { "sample", 0 } }), nullptr);
        juce::ValueTree state ("ThimbleGroove");
        state.setProperty ("version", 2, nullptr);
        state.appendChild (kit, nullptr);
        juce::MemoryOutputStream blob;
        state.writeToStream (blob);

        auto p = makeProcessor();
        p->prepareToPlay (hostRate, block);
        p->setStateInformation (blob.getData(), (int) blob.getDataSize());
        // Exactly one slot loaded and one pad in getSavedKit means the bad pad is neither voiced
        // nor kept for the next save, and it does not take the good pad with it.
        EXPECT_TRUE (p->isKitSlotLoaded (36)) << c.name;
        int loaded = 0;
        for (int note = 0; note < 128; ++note)
            loaded += p->isKitSlotLoaded (note) ? 1 : 0;
        EXPECT_EQ (loaded, 1) << c.name;
        EXPECT_EQ (p->getSavedKit().pads.size(), 1u) << c.name;
        EXPECT_GT (play (*p, 36).getMagnitude (0, 20 * block), 0.1f) << c.name;
    }
}

TEST (SavedKit, APadAnOlderBuildSavedAsADemoLoopByNameSoundsAsItWasSaved)
{
    // For a day the writer named any built-in sound that matched a pad: the page's pad was the
    // demo loop brought to the pad's level, kept as the loop's name, that level and its channels.
    struct Case { int note; const char* loop; double gain; int channels; };
    const Case cases[] = {
        { 36, "porchlight-94-Pq7aLm2x.wav", 0.8, 2 },
        { 37, "porchlight-94-Pq7aLm2x.wav", 0.3, 1 },
        { 38, "tumbleweed-82-Tw2hJy6B.wav", 1.0, 1 },
        { 40, "embers-82-Em5vTc8N.wav", 0.5, 2 },
        { 41, "foundry-128-Fd3kR9wQ.wav", 1.0, 1 },
    };
    // Each loop is kept as a named pad with -1 in place of a sample index. asThePageSentThem holds
    // the audio the same pad sends: the loop's first channel times the gain, copied into each
    // requested channel.
    std::vector<CraftedPad> pads;
    std::vector<Pad> asThePageSentThem;
    for (const auto& c : cases)
    {
        pads.push_back ({ c.note, -1, c.loop, c.gain, c.channels });
        const auto resource = findEmbeddedResource (c.loop);
        ASSERT_TRUE (resource.has_value()) << c.loop;
        juce::AudioBuffer<float> loop;
        double rate = 0.0;
        ASSERT_TRUE (readWav (resource->data.data(), resource->data.size(), loop, rate)) << c.loop;
        juce::AudioBuffer<float> pad (c.channels, loop.getNumSamples());
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < loop.getNumSamples(); ++i)
                pad.setSample (ch, i, (float) (loop.getSample (0, i) * c.gain));
        asThePageSentThem.push_back ({ c.note, pageWav (pad, rate) });
    }
    // A project with no stored files, only the named pads.
    const auto blob = craftedProject ({}, pads);

    auto sent = makeProcessor();
    sent->prepareToPlay (hostRate, block);
    upload (*sent, asThePageSentThem);
    auto again = reopened (blob);
    for (const auto& c : cases)
    {
        ASSERT_TRUE (again->isKitSlotLoaded (c.note)) << c.loop << " on " << c.note;
        const auto before = play (*sent, c.note);
        const auto after = play (*again, c.note);
        EXPECT_GT (after.getMagnitude (0, after.getNumSamples()), 0.05f) << c.loop << " on " << c.note;
        EXPECT_LT (largestDifference (before, after), 1.0e-4f) << c.loop << " on " << c.note;
    }

    // Each loop is decoded once, for its pads and for every instance that plays it.
    const auto state = readSavedState (blob.getData(), blob.getSize());
    ASSERT_TRUE (state && state->kit);
    const auto sounds = decodeSavedKit (*state->kit);
    ASSERT_EQ (sounds.size(), std::size (cases));
    EXPECT_EQ (sounds[0].samples, sounds[1].samples) << "two pads of one loop";
    EXPECT_NE (sounds[0].samples, sounds[2].samples) << "two loops";
    const auto shared = decodeBuiltInSound (cases[0].loop);
    ASSERT_TRUE (shared.has_value());
    EXPECT_EQ (shared->samples, sounds[0].samples) << "the instances' one copy";
    EXPECT_EQ (sounds[0].samples->getNumChannels(), 1);

    // Saved again, the pads keep their loops by name.
    auto third = reopened (saveOf (*again));
    // After a third round trip the same notes load, so the named loops were saved by name again.
    EXPECT_EQ (loadedNotes (*third), loadedNotes (*again));
}

TEST (SavedKit, AClearedKitOrAPadTooShortToSoundIsNotSaved)
{
    auto p = makeProcessor();
    upload (*p, { { 36, userPad (1, 4000, 1) }, { 38, userPad (1, 4000, 2) } });
    ASSERT_EQ (p->getSavedKit().pads.size(), 2u);

    // A one-frame, silent WAV loaded onto note 38 replaces that pad, and getSavedKit drops to one
    // entry.
    juce::AudioBuffer<float> one (1, 1);
    one.clear();
    ASSERT_TRUE (loadKitSample (*p, encodeWavBase64 (one, 44100.0), 38, 0, decodeWavBase64));
    EXPECT_EQ (p->getSavedKit().pads.size(), 1u) << "a one-frame pad is not voiced, so not saved";

    // After clearKit the saved tree has no children at all, not even an empty kit.
    p->clearKit();
    const auto blob = saveOf (*p);
    const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    EXPECT_EQ (tree.getNumChildren(), 0);
}

//==============================================================================
namespace
{
// Decaying noise through the native writer. Each seed gives different bytes, so no two files here
// are the same sample.
juce::MemoryBlock noiseWav (int channels, int frames, unsigned seed)
{
    return writePcm16Wav (decayingNoise (channels, frames, seed), 44100.0);
}

juce::MemoryBlock bytesOf (const std::vector<std::uint8_t>& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

/** A 16-bit WAV file whose headers say whatever they like. */
juce::MemoryBlock forgedWav (int channels, std::uint32_t claimedDataBytes, int framesPresent)
{
    std::vector<std::uint8_t> data;
    for (int i = 0; i < framesPresent * channels; ++i)
        putLE (data, (std::uint64_t) (std::uint16_t) (i % 2 == 0 ? 12000 : -12000), 2);
    return bytesOf (riffFile ({ chunk ("fmt ", fmtBody (1, channels, 44100, 16)), lyingChunk ("data", claimedDataBytes, data) }));
}

/** The framework's compressed int, as its tree stream writes counts and lengths. */
void putCompressedInt (std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back (4);
    putLE (out, value, 4);
}

/** The largest embedded WAV that is no one-shot: a demo loop. */
juce::String largestDemoLoop()
{
    juce::String name;
    std::size_t largest = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto file = juce::String::fromUTF8 (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]));
        int size = 0;
        BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        if (file.endsWith (".wav") && ! isBuiltInOneShot (file) && (std::size_t) size > largest)
        {
            largest = (std::size_t) size;
            name = file;
        }
    }
    return name;
}

std::vector<int> notesFrom (int first, int last)
{
    std::vector<int> notes;
    for (int n = first; n <= last; ++n)
        notes.push_back (n);
    return notes;
}

// Sorted because loadedNotes is compared against ascending lists, and defaultKitPads need not be
// in note order.
std::vector<int> defaultKitNotes()
{
    std::vector<int> notes;
    for (const auto& pad : defaultKitPads)
        notes.push_back (pad.note);
    std::sort (notes.begin(), notes.end());
    return notes;
}
} // namespace

TEST (SavedKit, ACraftedProjectLoadsWithinAFixedBoundAndVoicesWhatFits)
{
    const auto mib = [] (std::size_t bytes) { return (double) bytes / (1024.0 * 1024.0); };
    // Loading costs the blob's size twice (the framework reads each file into a block, then copies
    // that into its tree), and beyond it at most the writer's cap of kept files, those files
    // decoded (two bytes a sample become four), the built-in one-shots decoded, and a little.
    const std::size_t beyondTheBlob = 3 * maxSavedKitAudioBytes + (8u << 20);

    const auto demoLoop = largestDemoLoop();
    ASSERT_TRUE (demoLoop.isNotEmpty());
    // The header's 44 bytes come off first, so the whole file, header included, is no larger than
    // the cap.
    const int framesInTheCap = (int) ((maxSavedKitAudioBytes - 44) / 4);   // stereo 16-bit
    // 3 MiB of mono 16-bit audio: 3,145,728 / 2 = 1,572,864 frames.
    const int threeMiB = (int) ((3u << 20) / 2);                             // mono 16-bit

    std::vector<CraftedPad> onOneSample, loopsByName, oneShotsInEightChannels;
    for (int note = 0; note < 128; ++note)
    {
        onOneSample.push_back ({ note, 0 });
        loopsByName.push_back ({ note, -1, note < 127 ? demoLoop.toRawUTF8() : "kick-7QJLqPNU.wav", 1.0, 8 });
        oneShotsInEightChannels.push_back ({ note, -1, "crash-kFKdaQpN.wav", 0.05 + note / 100.0, 8 });
    }

    // A tree of a million empty children: four bytes each.
    std::vector<std::uint8_t> emptyChildren { 'T', 'h', 'i', 'm', 'b', 'l', 'e', 'G', 'r', 'o', 'o', 'v', 'e', 0, 0 };
    putCompressedInt (emptyChildren, 1000000);
    for (int i = 0; i < 1000000; ++i)
        emptyChildren.insert (emptyChildren.end(), { 'K', 0, 0, 0 });
    // A file whose length claims a gigabyte and holds sixteen bytes.
    std::vector<std::uint8_t> longFile { 'T', 'h', 'i', 'm', 'b', 'l', 'e', 'G', 'r', 'o', 'o', 'v', 'e', 0, 1,
                                         's', 'r', 'c', 'W', 'a', 'v', 0 };
    putCompressedInt (longFile, 1u << 30);
    longFile.push_back (8);
    longFile.insert (longFile.end(), 16, 0x55);
    longFile.push_back (0);

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
        std::vector<int> voiced;
        bool readsTheLoop = true;
    };
    // craftedProject blobs must restore the source name checked below. The two hand-built trees
    // carry none and must leave the default kit voiced. In the second case files 0 and 1 fit while
    // the 3 MiB files 2 and 3 do not. The small file 4 still fits, and note 37 shares file 0.
    const Case cases[] = {
        { "128 pads on one file as large as the cap", craftedProject ({ noiseWav (2, framesInTheCap, 1) }, onOneSample),
          notesFrom (0, 127) },
        { "files over the cap: the first ones fit, and a small one after them",
          craftedProject ({ noiseWav (1, threeMiB, 2), noiseWav (1, threeMiB, 3), noiseWav (1, threeMiB, 4), noiseWav (1, threeMiB, 5),
                           noiseWav (1, 4000, 6) },
                         { { 36, 0 }, { 38, 1 }, { 42, 2 }, { 46, 3 }, { 49, 4 }, { 37, 0 } }),
          { 36, 37, 38, 49 } },
        // An older build named demo loops too: decoded once for all of them.
        { "a demo loop named by 127 pads, in eight channels", craftedProject ({}, loopsByName), notesFrom (0, 127) },
        { "a one-shot in eight channels at 128 levels", craftedProject ({}, oneShotsInEightChannels), notesFrom (0, 127) },
        { "files of many channels: eight are a WAV's most, sixty-four are refused",
          craftedProject ({ noiseWav (8, 4000, 7), forgedWav (64, 64 * 2 * 4000, 4000) }, { { 36, 0 }, { 38, 1 } }), { 36 } },
        { "a file whose data claims four gigabytes and holds 4000 frames",
          craftedProject ({ forgedWav (1, 0xfffffff0u, 4000) }, { { 36, 0 } }), { 36 } },
        { "a tree of a million empty children", bytesOf (emptyChildren), defaultKitNotes(), false },
        { "a file whose length claims a gigabyte", bytesOf (longFile), defaultKitNotes(), false },
    };
    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        p->prepareToPlay (hostRate, block);
        // allocationsDuring counts only the bytes allocated inside the callback, so preparing the
        // processor beforehand is not charged to loading.
        const auto cost = allocationsDuring ([&] { p->setStateInformation (c.blob.getData(), (int) c.blob.getSize()); });
        std::printf ("%s: %.1f MiB allocated loading a project of %.1f MiB\n", c.name, mib (cost.bytes), mib (c.blob.getSize()));
        EXPECT_LE (cost.bytes, 2 * c.blob.getSize() + beyondTheBlob) << c.name;

        EXPECT_EQ (p->getRestoreSnapshot().srcName, c.readsTheLoop ? "Porchlight" : "") << c.name;
        EXPECT_EQ (loadedNotes (*p), c.voiced) << c.name;
        // The lowest and highest voiced notes must both sound, so the check reaches both ends of
        // the list of notes voiced.
        for (const int note : { c.voiced.front(), c.voiced.back() })
            EXPECT_GT (play (*p, note).getMagnitude (0, 20 * block), 0.01f) << c.name << ", note " << note;
    }
}
