#include <gtest/gtest.h>
#include "support/ProcessorHarness.h"
#include "editor/KitUpload.h"
#include "editor/ResourceProvider.h"
#include "editor/WavCodec.h"
#include "editor/WavReader.h"
#include "engine/SavedState.h"

#include <cmath>
#include <random>

using namespace tg;
using namespace tg::test;

namespace
{
constexpr double hostRate = 48000.0;
constexpr int block = 512;

/** A file as the page writes it: 16-bit, each sample floor(x × 32767 + 0.5) of x held to ±1. */
juce::String pageWav (const juce::AudioBuffer<float>& audio, double rate)
{
    juce::AudioBuffer<float> steps (audio.getNumChannels(), audio.getNumSamples());
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double x = juce::jlimit (-1.0, 1.0, (double) audio.getSample (c, i));
            steps.setSample (c, i, (float) (std::floor (x * 32767.0 + 0.5) / 32768.0));
        }
    const auto file = writePcm16Wav (steps, rate);
    return juce::Base64::toBase64 (file.getData(), file.getSize());
}

/** An embedded one-shot as the page uploads it: decoded, brought to a peak of 0.89, times the pad's gain. */
juce::String builtInPad (const char* name, double padGain)
{
    const auto resource = findEmbeddedResource (name);
    EXPECT_TRUE (resource.has_value()) << name;
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    EXPECT_TRUE (resource && readWav (resource->data.data(), resource->data.size(), audio, rate)) << name;
    const double peak = audio.getMagnitude (0, audio.getNumSamples());
    const double toPeak = std::abs (peak - 0.89) <= 0.02 ? 1.0 : 0.89 / peak;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto normalised = (float) (audio.getSample (0, i) * toPeak);
        audio.setSample (0, i, (float) (normalised * padGain));
    }
    return pageWav (audio, rate);
}

/** A user's own sample: decaying noise, different for every seed. */
juce::String userPad (int channels, int frames, unsigned seed)
{
    juce::AudioBuffer<float> audio (channels, frames);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.8f, 0.8f);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            audio.setSample (c, i, noise (random) * std::exp (-3.0f * (float) i / (float) frames));
    return pageWav (audio, 44100.0);
}

struct Pad
{
    int note;
    juce::String wav;
    int group = 0;
};

/** The page's upload: the kit cleared, then one sample per pad, then the voicing settings. */
void upload (ThimbleGrooveProcessor& p, const std::vector<Pad>& pads, float velCurve = 1.0f)
{
    p.clearKit();
    for (const auto& pad : pads)
        ASSERT_TRUE (loadKitSample (p, pad.wav, pad.note, pad.group, decodeWavBase64)) << pad.note;
    p.setKitMidi (true, velCurve);
}

juce::MemoryBlock saveOf (ThimbleGrooveProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

std::unique_ptr<ThimbleGrooveProcessor> reopened (const juce::MemoryBlock& blob)
{
    auto p = makeProcessor();
    p->setStateInformation (blob.getData(), (int) blob.getSize());
    p->prepareToPlay (hostRate, block);
    return p;
}

/** The processor's output for one note at velocity 100 (and a second one of another note
    shortly after, so that a choke shows), over `blocks` blocks of silence. */
juce::AudioBuffer<float> play (ThimbleGrooveProcessor& p, int note, int blocks = 20)
{
    juce::AudioBuffer<float> out (2, blocks * block);
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 100), 17);
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * block, buffer, c, 0, block);
    }
    return out;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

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

        auto again = reopened (blob);
        EXPECT_EQ (again->getActiveEditor(), nullptr) << c.name;
        EXPECT_EQ (again->getVelocityCurve(), c.velCurve) << c.name;
        for (const auto& pad : c.pads)
        {
            EXPECT_TRUE (again->isKitSlotLoaded (pad.note)) << c.name << ", note " << pad.note;
            const auto before = play (*saved, pad.note);
            const auto after = play (*again, pad.note);
            EXPECT_GT (after.getMagnitude (0, after.getNumSamples()), 0.05f) << c.name << ", note " << pad.note;
            // The same sound, to within the last bit of a 16-bit sample.
            EXPECT_LT (largestDifference (before, after), 1.0e-4f) << c.name << ", note " << pad.note;
        }
        // The pads of a group still choke each other.
        if (c.pads.size() > 3 && c.pads[2].group == c.pads[3].group)
        {
            const int ringing = c.pads[3].note, choking = c.pads[2].note;
            juce::MidiBuffer both;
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
    const auto mib = [] (double m) { return (int) (m * 1024 * 1024 / 4); }; // stereo 16-bit frames
    struct Case
    {
        const char* name;
        std::vector<Pad> pads;
        std::vector<int> kept, leftOut;
        std::size_t largestBlob;
    };
    const auto kick = builtInPad ("kick-7QJLqPNU.wav", 1.0), snare = builtInPad ("snare-XLNZRdyd.wav", 1.0);
    const auto crash = builtInPad ("crash-kFKdaQpN.wav", 0.8), shared = userPad (2, mib (5), 9);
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
    p->setStateInformation (stateBeforeKits, (int) sizeof (stateBeforeKits));
    EXPECT_EQ (p->getRestoreSnapshot().srcName, restored->restore.srcName);
    EXPECT_TRUE (p->isKitSlotLoaded (36));
    EXPECT_GT (play (*p, 36).getMagnitude (0, 20 * block), 0.05f);

    // A processor without a kit saves the same blob as before.
    auto fresh = makeProcessor();
    fresh->setStateInformation (stateBeforeKits, (int) sizeof (stateBeforeKits));
    const auto again = saveOf (*fresh);
    EXPECT_TRUE (again == juce::MemoryBlock (stateBeforeKits, sizeof (stateBeforeKits)));
}

TEST (SavedKit, PadsThatMakeNoSenseAreLeftOutAndTheRestStillSounds)
{
    const auto good = [] {
        juce::AudioBuffer<float> b (1, 3000);
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
        return writePcm16Wav (b, 44100.0);
    }();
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
        { "a one-shot the plug-in does not hold", pad (44, { { "oneShot", "../../../etc/passwd" }, { "gain", 1.0 }, { "channels", 1 } }) },
        { "a one-shot that is no WAV", pad (45, { { "oneShot", "plugin.html" }, { "gain", 1.0 }, { "channels", 1 } }) },
        { "a level that is no number", pad (46, { { "oneShot", "kick-7QJLqPNU.wav" }, { "gain", std::nan ("") }, { "channels", 1 } }) },
        { "a level beyond reason", pad (47, { { "oneShot", "kick-7QJLqPNU.wav" }, { "gain", 1.0e9 }, { "channels", 1 } }) },
        { "channels beyond a WAV's", pad (48, { { "oneShot", "kick-7QJLqPNU.wav" }, { "gain", 1.0 }, { "channels", 4000 } }) },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree kit ("Kit");
        juce::ValueTree sample ("Sample"), notWav ("Sample");
        sample.setProperty ("wav", juce::var (good), nullptr);
        notWav.setProperty ("wav", juce::var (juce::MemoryBlock ("RIFF but nothing more", 21)), nullptr);
        kit.appendChild (sample, nullptr);
        kit.appendChild (notWav, nullptr);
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
        EXPECT_TRUE (p->isKitSlotLoaded (36)) << c.name;
        int loaded = 0;
        for (int note = 0; note < 128; ++note)
            loaded += p->isKitSlotLoaded (note) ? 1 : 0;
        EXPECT_EQ (loaded, 1) << c.name;
        EXPECT_EQ (p->getSavedKit().pads.size(), 1u) << c.name;
        EXPECT_GT (play (*p, 36).getMagnitude (0, 20 * block), 0.1f) << c.name;
    }
}

TEST (SavedKit, AClearedKitOrAPadTooShortToSoundIsNotSaved)
{
    auto p = makeProcessor();
    upload (*p, { { 36, userPad (1, 4000, 1) }, { 38, userPad (1, 4000, 2) } });
    ASSERT_EQ (p->getSavedKit().pads.size(), 2u);

    juce::AudioBuffer<float> one (1, 1);
    one.clear();
    ASSERT_TRUE (loadKitSample (*p, encodeWavBase64 (one, 44100.0), 38, 0, decodeWavBase64));
    EXPECT_EQ (p->getSavedKit().pads.size(), 1u) << "a one-frame pad is not voiced, so not saved";

    p->clearKit();
    const auto blob = saveOf (*p);
    const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    EXPECT_EQ (tree.getNumChildren(), 0);
}
