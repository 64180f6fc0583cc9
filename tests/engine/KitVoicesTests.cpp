/*
 * Drives the kit voices through the processor and reads the output sample by sample: the velocity
 * gain curve, which MIDI starts a voice, the start position within a block, resampling by the
 * ratio of rates, voice stealing, choke fades, the hit queue the page drains, and which slots
 * count as loaded. Pads are built so that the output can be read back. With a constant pad of
 * ones, the output equals the voice gain; with a ramp, it equals the gain times the source
 * position. Most tests prepare a processor, load pads with setKitSample (note, audio, rate, choke
 * group), run one block of note-ons and check particular samples or the popped hits.
 */
#include <gtest/gtest.h>
#include "support/ProcessorHarness.h"
#include "engine/KitVoices.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace tg;
using namespace tg::test;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

juce::AudioBuffer<float> constant (int channels, int length, float value)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, length);
    return b;
}

/** Sample i holds i, so an output value names the source position it was read at. */
juce::AudioBuffer<float> ramp (int length)
{
    juce::AudioBuffer<float> b (1, length);
    for (int i = 0; i < length; ++i)
        b.setSample (0, i, (float) i);
    return b;
}

// Every note-on goes on channel 10 at one sample position; the kit ignores the channel, as
// KitNotes shows for channels 1 and 16.
juce::MidiBuffer noteOns (std::initializer_list<std::pair<int, int>> notesAndVelocities, int samplePosition = 0)
{
    juce::MidiBuffer midi;
    for (auto [note, velocity] : notesAndVelocities)
        midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) velocity), samplePosition);
    return midi;
}

/** One block of silence (or of `input`) with the given MIDI; returns what the processor left. */
juce::AudioBuffer<float> runBlock (ThimbleGrooveProcessor& p, int n, juce::MidiBuffer midi = {}, float input = 0.0f)
{
    // Both channels are filled with `input`, standing in for host audio: the plug-in adds its
    // voices to it, while standalone replaces it.
    auto buffer = constant (2, n, input);
    p.processBlock (buffer, midi);
    return buffer;
}

std::vector<HitEvent> drainHits (ThimbleGrooveProcessor& p, std::vector<int>* perPop = nullptr)
{
    std::vector<HitEvent> all;
    KitVoices::Hits hits;
    // popHits fills the fixed Hits array and returns how many entries are valid; only those are
    // copied, and a count of 0 ends the drain.
    for (int count; (count = p.popHits (hits)) > 0;)
    {
        // Each pop's size is recorded so that the 16-at-a-time limit can be checked.
        if (perPop != nullptr)
            perPop->push_back (count);
        all.insert (all.end(), hits.begin(), hits.begin() + count);
    }
    return all;
}

// VST3 by default, so hits are queued; 512 is the largest block the tests run.
std::unique_ptr<ThimbleGrooveProcessor> preparedProcessor (double rate, Wrapper wrapper = juce::AudioProcessor::wrapperType_VST3)
{
    auto p = makeProcessor (wrapper);
    p->prepareToPlay (rate, 512);
    return p;
}

/** Runs `body` while another thread holds `lock`, as the message thread does while it swaps samples. */
template <typename Body>
void whileHeldElsewhere (juce::CriticalSection& lock, Body body)
{
    std::atomic<bool> held { false }, release { false };
    std::thread holder ([&] {
        const juce::ScopedLock sl (lock);
        // held is set only after the lock is taken, so body always runs while the lock is
        // certainly held elsewhere.
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    while (! held)
        std::this_thread::yield();
    body();
    release = true;
    holder.join();
}
} // namespace

//==============================================================================
TEST (KitVelocity, GainFollowsTheCurveExponent)
{
    // 0.9 × ((v / 127)^e)^1.5, worked out by hand.
    struct Case { int velocity; float exponent; float gain; };
    // Worked example: velocity 64 on curve 1 gives 64/127 = 0.5039, 0.5039^1.5 = 0.3577, and × 0.9
    // = 0.3220. Velocity 1 gives (1/127)^1.5 × 0.9 = 0.000629, and any exponent leaves 127 at 0.9.
    const Case cases[] = {
        { 127, 1.0f, 0.9f },
        { 64, 1.0f, 0.3220f },
        { 100, 1.45f, 0.5351f },
        { 100, 0.7f, 0.7002f },
        { 0, 1.0f, 0.000629f },     // clamped to 1
        { 1, 1.0f, 0.000629f },
        { 300, 1.0f, 0.9f },        // clamped to 127
        { 127, 4.0f, 0.9f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (velocityGain (c.velocity, c.exponent), c.gain, 1e-4f) << c.velocity << " at " << c.exponent;
}

TEST (KitVelocity, ProcessorSoundsANoteAtItsVelocityGain)
{
    struct Case { int velocity; float curve; float level; };
    const Case cases[] = { { 127, 1.0f, 0.9f }, { 64, 1.0f, 0.3220f }, { 100, 1.45f, 0.5351f }, { 100, 0.7f, 0.7002f } };
    for (const auto& c : cases)
    {
        auto p = preparedProcessor (44100.0);
        // A constant pad of ones, so output sample 10 of a note struck at 0 equals the velocity
        // gain.
        p->setKitSample (38, constant (1, 1000, 1.0f), 44100.0, 0);
        p->setKitMidi (true, c.curve);
        auto out = runBlock (*p, 64, noteOns ({ { 38, c.velocity } }));
        EXPECT_NEAR (out.getSample (0, 10), c.level, 1e-4f) << c.velocity;
        EXPECT_NEAR (out.getSample (1, 10), c.level, 1e-4f) << "a mono pad feeds both channels";
    }
}

TEST (KitVelocity, CurveIsClampedAndVoicingSwitchesWithIt)
{
    struct Case { double curve; float stored; };
    // Stored curves are clamped to [0.25, 4]; a NaN stores the default 1.0.
    const Case cases[] = { { 10.0, 4.0f }, { 0.1, 0.25f }, { 1.45, 1.45f }, { -3.0, 0.25f }, { 1e300, 4.0f },
                           { inf, 4.0f }, { -inf, 0.25f }, { notANumber, 1.0f } };
    auto p = makeProcessor();
    EXPECT_TRUE (p->isKitMidiOn());
    EXPECT_EQ (p->getVelocityCurve(), 1.0f);
    for (const auto& c : cases)
    {
        // The curve is stored even with voicing off, and the on/off flag follows each call.
        p->setKitMidi (false, c.curve);
        EXPECT_EQ (p->getVelocityCurve(), c.stored) << c.curve;
        EXPECT_FALSE (p->isKitMidiOn());
        p->setKitMidi (true, c.curve);
        EXPECT_TRUE (p->isKitMidiOn());
    }
}

//==============================================================================
TEST (KitNotes, OnlyNoteOnsWithAVelocitySoundAndReachThePage)
{
    struct Case { const char* name; juce::MidiMessage message; bool counts; };
    // Channel is not filtered; only a note-on with a non-zero velocity both sounds and queues a
    // hit.
    const Case cases[] = {
        { "note-on", juce::MidiMessage::noteOn (1, 36, (juce::uint8) 90), true },
        { "note-on on channel 16", juce::MidiMessage::noteOn (16, 36, (juce::uint8) 90), true },
        { "note-on with velocity 0", juce::MidiMessage::noteOn (1, 36, (juce::uint8) 0), false },
        { "note-off", juce::MidiMessage::noteOff (1, 36, (juce::uint8) 64), false },
        { "controller", juce::MidiMessage::controllerEvent (1, 36, 90), false },
        { "aftertouch", juce::MidiMessage::aftertouchChange (1, 36, 90), false },
        { "program change", juce::MidiMessage::programChange (1, 36), false },
    };
    for (const auto& c : cases)
    {
        auto p = preparedProcessor (44100.0);
        p->setKitSample (36, constant (1, 1000, 1.0f), 44100.0, 0);
        juce::MidiBuffer midi;
        midi.addEvent (c.message, 0);
        auto out = runBlock (*p, 64, midi);
        EXPECT_EQ (out.getMagnitude (0, 0, 64) > 0.0f, c.counts) << c.name;
        EXPECT_EQ (drainHits (*p).size(), c.counts ? 1u : 0u) << c.name;
    }
}

TEST (KitNotes, BytesThatAreNoMidiDataAreIgnored)
{
    auto p = preparedProcessor (44100.0);
    p->setKitSample (36, constant (1, 1000, 1.0f), 44100.0, 0);
    juce::MidiBuffer midi;
    // MIDI data bytes must be below 128; each of these messages has one byte above that range, so
    // neither sounds nor queues.
    const juce::uint8 badNote[] = { 0x90, 0xA4, 0x40 };       // note byte 164
    const juce::uint8 badVelocity[] = { 0x90, 0x24, 0xC0 };   // velocity byte 192
    midi.addEvent (badNote, 3, 0);
    midi.addEvent (badVelocity, 3, 0);
    auto out = runBlock (*p, 64, midi);
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
    EXPECT_TRUE (drainHits (*p).empty());
}

TEST (KitNotes, VoicingOffLetsRingingVoicesEndButStartsAndQueuesNothing)
{
    auto p = preparedProcessor (44100.0);
    p->setKitSample (36, constant (1, 1000, 1.0f), 44100.0, 0);
    p->setKitSample (38, constant (1, 1000, 1.0f), 44100.0, 0);
    runBlock (*p, 64, noteOns ({ { 36, 127 } }));
    drainHits (*p);

    // Turning voicing off leaves voices that are already ringing alone.
    p->setKitMidi (false, 1.0f);
    auto out = runBlock (*p, 64, noteOns ({ { 38, 127 } }));
    // 0.9 is one voice at full gain; had note 38 started, this sample would read 1.8.
    EXPECT_NEAR (out.getSample (0, 0), 0.9f, 1e-6f) << "note 36 rings on, 38 does not join it";
    EXPECT_TRUE (drainHits (*p).empty());
}

TEST (KitNotes, ANoteStartsAtItsSamplePositionOnTopOfTheHostAudio)
{
    struct Case { int position; int expectedStart; };
    // A position past the 256-sample block starts the voice on its last sample, 255.
    const Case cases[] = { { 0, 0 }, { 100, 100 }, { 255, 255 }, { 4000, 255 } };   // beyond the block: its last sample
    for (const auto& c : cases)
    {
        auto p = preparedProcessor (44100.0);
        auto pad = ramp (1000);
        juce::FloatVectorOperations::add (pad.getWritePointer (0), 1.0f, pad.getNumSamples());   // sample i holds i + 1
        p->setKitSample (36, std::move (pad), 44100.0, 0);
        auto out = runBlock (*p, 256, noteOns ({ { 36, 127 } }, c.position), 0.25f);
        for (int i : { 0, c.expectedStart - 1, c.expectedStart, 255 })
        {
            if (i < 0)
                continue;
            // The pad holds i + 1, so a voice's first sample is 1 and its start is visible. For
            // position 100 at sample 255: 0.9 × 156 = 140.4, plus the 0.25 host input.
            const float kit = i < c.expectedStart ? 0.0f : 0.9f * (float) (i - c.expectedStart + 1);
            EXPECT_NEAR (out.getSample (1, i), 0.25f + kit, 1e-4f) << c.position << " sample " << i;
        }
    }
}

TEST (KitNotes, StandaloneVoicesNotesOverSilence)
{
    auto p = preparedProcessor (44100.0, juce::AudioProcessor::wrapperType_Standalone);
    p->setKitSample (36, constant (1, 1000, 1.0f), 44100.0, 0);
    auto out = runBlock (*p, 64, noteOns ({ { 36, 127 } }), 0.25f);
    // 0.9 rather than 1.15: the 0.25 input is dropped, not mixed.
    EXPECT_NEAR (out.getSample (0, 5), 0.9f, 1e-6f) << "the device input never reaches the output";
}

//==============================================================================
TEST (KitResampling, ASampleAdvancesByItsRateOverTheProcessorRate)
{
    // Output sample i reads the sample at i × sample rate / processor rate; the pad holds its own index.
    struct Case { double sampleRate, processorRate; int outputSample; float sourcePosition; };
    // The ramp pad makes the output at sample i equal 0.9 × the source position read. At 22050 Hz
    // into 44100 Hz, sample 301 reads 150.5, between two pad samples, which a ramp makes exactly
    // that value; at 48000 into 44100, sample 100 reads 100 × 1.0884 = 108.84.
    const Case cases[] = {
        { 48000.0, 44100.0, 441, 480.0f },
        { 48000.0, 44100.0, 100, 108.8435f },
        { 44100.0, 44100.0, 300, 300.0f },
        { 22050.0, 44100.0, 301, 150.5f },
        { 44100.0, 48000.0, 480, 441.0f },
    };
    for (const auto& c : cases)
    {
        auto p = preparedProcessor (c.processorRate);
        p->setKitSample (36, ramp (4000), c.sampleRate, 0);
        auto out = runBlock (*p, 512, noteOns ({ { 36, 127 } }));
        EXPECT_NEAR (out.getSample (0, c.outputSample), 0.9f * c.sourcePosition, 2e-3f)
            << c.sampleRate << " Hz at " << c.processorRate << " Hz";
    }
}

TEST (KitResampling, AVoiceEndsAtTheLastSampleOfItsPad)
{
    auto p = preparedProcessor (44100.0);
    // A 100-sample pad sounds through output sample 98; from 99 on the block is silent and the
    // voice is free.
    p->setKitSample (36, constant (1, 100, 1.0f), 44100.0, 0);
    auto out = runBlock (*p, 256, noteOns ({ { 36, 127 } }));
    EXPECT_NEAR (out.getSample (0, 98), 0.9f, 1e-6f);
    EXPECT_EQ (out.getMagnitude (0, 99, 157), 0.0f);
    EXPECT_EQ (p->getKitVoices()[0].note, -1);
}

TEST (KitResampling, SamplesThatAreNotFiniteAreSkipped)
{
    auto p = preparedProcessor (44100.0);
    // Non-finite pad samples output 0 at their own positions while the samples around them still
    // play.
    auto pad = constant (1, 100, 1.0f);
    pad.setSample (0, 10, notANumber);
    pad.setSample (0, 20, inf);
    p->setKitSample (36, std::move (pad), 44100.0, 0);
    auto out = runBlock (*p, 64, noteOns ({ { 36, 127 } }));
    EXPECT_EQ (out.getSample (0, 10), 0.0f);
    EXPECT_EQ (out.getSample (0, 20), 0.0f);
    EXPECT_NEAR (out.getSample (0, 30), 0.9f, 1e-6f);
}

//==============================================================================
TEST (KitVoiceChoice, ARepeatedNoteRestartsItsVoice)
{
    auto p = preparedProcessor (44100.0);
    p->setKitSample (36, ramp (4000), 44100.0, 0);
    // The second strike lands at ramp position 0: sample 10 reads 0.9 × 10, not the 266 a
    // continuing voice would reach.
    runBlock (*p, 256, noteOns ({ { 36, 127 } }));
    auto out = runBlock (*p, 256, noteOns ({ { 36, 127 } }));
    EXPECT_NEAR (out.getSample (0, 10), 0.9f * 10.0f, 1e-3f) << "one voice, back at the start";
    int sounding = 0;
    for (const auto& v : p->getKitVoices())
        sounding += v.note != -1 ? 1 : 0;
    EXPECT_EQ (sounding, 1);
}

TEST (KitVoiceChoice, A25thNoteTakesTheVoiceThatHasPlayedLongest)
{
    auto p = preparedProcessor (44100.0);
    juce::MidiBuffer first;
    // Start offsets of 10 + v make voice 0 the oldest of the 24 voices this fills; pads last a
    // second, so none ends before the 25th note.
    for (int v = 0; v < 24; ++v)
    {
        p->setKitSample (36 + v, constant (1, 44100, 0.01f), 44100.0, 0);
        first.addEvent (juce::MidiMessage::noteOn (10, 36 + v, (juce::uint8) 100), 10 + v);   // voice 0 starts first
    }
    p->setKitSample (80, constant (1, 44100, 0.01f), 44100.0, 0);
    runBlock (*p, 128, first);

    runBlock (*p, 128, noteOns ({ { 80, 100 } }));
    const auto voices = p->getKitVoices();
    // Only the oldest voice is taken, and every other voice keeps its note.
    EXPECT_EQ (voices[0].note, 80);
    for (int v = 1; v < 24; ++v)
        EXPECT_EQ (voices[(size_t) v].note, 36 + v);
}

//==============================================================================
TEST (KitChoke, AHitInAGroupFadesTheOtherPadsOver30Ms)
{
    // The open hat (46) rings a pad of ones; the closed hat (42) is a silent pad, so the block
    // after it carries only the open hat's fade: 0.9 × (1 − i / fade samples).
    struct Case { double rate; int fadeSamples; };
    // 30 ms is 0.03 × 44100 = 1323 samples and 0.03 × 48000 = 1440. The pads last 10 s, so only
    // the fade can silence the open hat.
    const Case cases[] = { { 44100.0, 1323 }, { 48000.0, 1440 } };
    for (const auto& c : cases)
    {
        auto p = preparedProcessor (c.rate);
        p->setKitSample (46, constant (1, 10 * (int) c.rate, 1.0f), c.rate, 1);
        p->setKitSample (42, constant (1, 10 * (int) c.rate, 0.0f), c.rate, 1);
        runBlock (*p, 512, noteOns ({ { 46, 127 } }));
        auto out = runBlock (*p, 2048, noteOns ({ { 42, 127 } }));

        // At 44100 Hz, half is 661 and the expected value is 0.9 × (1 − 661/1323) = 0.4503.
        const int half = c.fadeSamples / 2;
        EXPECT_NEAR (out.getSample (0, 0), 0.9f, 1e-5f) << c.rate;
        EXPECT_NEAR (out.getSample (0, half), 0.9f * (1.0f - (float) half / (float) c.fadeSamples), 1e-3f) << c.rate;
        EXPECT_GT (out.getSample (0, c.fadeSamples - 2), 0.0f) << c.rate;
        EXPECT_EQ (out.getMagnitude (0, c.fadeSamples + 1, 2048 - c.fadeSamples - 1), 0.0f) << c.rate;
        EXPECT_EQ (p->getKitVoices()[0].note, -1) << "the faded voice is free again";
    }
}

TEST (KitChoke, PadsOutsideAGroupOrOfTheSameNoteNeverChoke)
{
    struct Case { const char* name; int groupA, groupB; int second; };
    // Group 0 never chokes, pads in different groups leave each other alone, and striking the same
    // pad restarts it rather than fading it; at sample 2000, well past a fade, the open hat still
    // reads 0.9.
    const Case cases[] = {
        { "both in group 0", 0, 0, 42 },
        { "different groups", 1, 2, 42 },
        { "the same pad again restarts it", 1, 1, 46 },
    };
    for (const auto& c : cases)
    {
        auto p = preparedProcessor (44100.0);
        p->setKitSample (46, constant (1, 44100, 1.0f), 44100.0, c.groupA);
        p->setKitSample (42, constant (1, 44100, 0.0f), 44100.0, c.groupB);
        runBlock (*p, 256, noteOns ({ { 46, 127 } }));
        auto out = runBlock (*p, 2048, noteOns ({ { c.second, 127 } }));
        EXPECT_NEAR (out.getSample (0, 2000), 0.9f, 1e-5f) << c.name;
    }
}

TEST (KitChoke, ARestruckPadStartsAFreshVoiceWhileItsChokedOneFades)
{
    auto p = preparedProcessor (44100.0);
    p->setKitSample (46, constant (1, 44100, 1.0f), 44100.0, 1);
    p->setKitSample (42, constant (1, 44100, 0.0f), 44100.0, 1);
    runBlock (*p, 256, noteOns ({ { 46, 127 } }));
    juce::MidiBuffer midi;
    // 42 chokes the ringing 46, and the fresh 46 struck at the same sample is not faded by it:
    // both sound at 1.8, and after the 1323-sample fade only 0.9 is left.
    midi.addEvent (juce::MidiMessage::noteOn (10, 42, (juce::uint8) 127), 0);
    midi.addEvent (juce::MidiMessage::noteOn (10, 46, (juce::uint8) 127), 0);
    auto out = runBlock (*p, 2048, midi);
    EXPECT_NEAR (out.getSample (0, 0), 1.8f, 1e-5f) << "the fading voice and the new one";
    EXPECT_NEAR (out.getSample (0, 2000), 0.9f, 1e-5f) << "only the new one is left";
}

//==============================================================================
TEST (KitHitQueue, PlugInsQueue63AndPop16AtATimeStandaloneQueuesNone)
{
    struct Case { Wrapper wrapper; std::vector<int> pops; };
    // Seventy hits overflow a queue of 63, so the last seven are dropped; the pops come out 16 +
    // 16 + 16 + 15 = 63.
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, { 16, 16, 16, 15 } },
        { juce::AudioProcessor::wrapperType_AAX, { 16, 16, 16, 15 } },
        { juce::AudioProcessor::wrapperType_Standalone, {} },
    };
    for (const auto& c : cases)
    {
        auto p = preparedProcessor (44100.0, c.wrapper);
        // Hits for notes with no pad are still queued, marked not played.
        p->clearKit();   // a kit of this one pad, not the one a new processor sounds
        p->setKitSample (5, constant (1, 100, 0.1f), 44100.0, 0);
        juce::MidiBuffer midi;
        for (int n = 0; n < 70; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) (n + 1)), n);
        runBlock (*p, 128, midi);

        std::vector<int> pops;
        const auto hits = drainHits (*p, &pops);
        EXPECT_EQ (pops, c.pops) << c.wrapper;
        for (size_t i = 0; i < hits.size(); ++i)
        {
            EXPECT_EQ (hits[i].note, (int) i) << "oldest first";
            EXPECT_EQ (hits[i].velocity, (int) i + 1);
            EXPECT_EQ (hits[i].played, i == 5) << "only the loaded pad was played";
        }
    }
}

TEST (KitHitQueue, ANoteWhileTheLoopPlaysSaysWhereTheLoopStoodAtItsSample)
{
    auto p = preparedProcessor (48000.0);
    p->setKitSample (36, constant (1, 100, 0.1f), 48000.0, 0);
    // A 2-second silent loop at 48000 Hz, so it does not wrap within these blocks.
    p->setLoopSource (constant (1, 96000, 0.0f), 48000.0, 0.0);
    runBlock (*p, 480, noteOns ({ { 36, 100 } }, 240));
    auto hits = drainHits (*p);
    ASSERT_EQ (hits.size(), 1u);
    // A negative loop position means no loop was playing when the note struck.
    EXPECT_LT (hits[0].loopPosSec, 0.0) << "no loop played";

    p->startLoop (0.5);
    runBlock (*p, 480);
    runBlock (*p, 480, noteOns ({ { 36, 100 } }, 240));
    hits = drainHits (*p);
    ASSERT_EQ (hits.size(), 1u);
    // 0.5 s, one block of 10 ms, and 240 samples (5 ms) into this one
    EXPECT_DOUBLE_EQ (hits[0].loopPosSec, 0.5 + 0.01 + 0.005);
}

TEST (KitHitQueue, ANoteDuringABusyKitLockStillReachesThePageAsNotPlayed)
{
    auto p = preparedProcessor (44100.0);
    p->setKitSample (36, constant (1, 1000, 1.0f), 44100.0, 0);

    juce::AudioBuffer<float> out;
    // The block runs while another thread holds the kit lock, so the note cannot reach the voices.
    whileHeldElsewhere (p->getKitLock(), [&] { out = runBlock (*p, 64, noteOns ({ { 36, 100 } })); });
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f) << "the audio thread never waits for the lock";
    auto hits = drainHits (*p);
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_EQ (hits[0].note, 36);
    EXPECT_EQ (hits[0].velocity, 100);
    EXPECT_FALSE (hits[0].played) << "the page sounds it instead";

    // With the lock free again, the same note sounds and its hit is marked played.
    out = runBlock (*p, 64, noteOns ({ { 36, 100 } }));
    EXPECT_GT (out.getMagnitude (0, 64), 0.0f);
    hits = drainHits (*p);
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_TRUE (hits[0].played);
}

TEST (KitHitQueue, AFullQueueDropsNewHitsButStillSounds)
{
    auto p = preparedProcessor (44100.0);
    p->setKitSample (36, constant (1, 1000, 1.0f), 44100.0, 0);
    juce::MidiBuffer fill;
    // 63 hits on note 60, which has no pad, fill the queue. The note 36 after them still sounds at
    // 0.9 in the next block, but its hit is dropped, so the last queued note is 60.
    for (int n = 0; n < 63; ++n)
        fill.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), n);
    runBlock (*p, 64, fill);
    auto out = runBlock (*p, 64, noteOns ({ { 36, 127 } }));
    EXPECT_NEAR (out.getSample (0, 1), 0.9f, 1e-6f);
    const auto hits = drainHits (*p);
    ASSERT_EQ (hits.size(), 63u);
    EXPECT_EQ (hits.back().note, 60);
}

//==============================================================================
TEST (KitSlots, LoadedOnlyWithTwoSamplesAndARate)
{
    struct Case { const char* name; int note; int length; double rate; bool loaded; };
    // A slot counts as loaded only with at least two samples and a finite, positive rate; notes 0
    // and 127 are the ends of the range.
    const Case cases[] = {
        { "a pad", 36, 100, 44100.0, true },
        { "two samples", 0, 2, 44100.0, true },
        { "note 127", 127, 100, 44100.0, true },
        { "one sample", 36, 1, 44100.0, false },
        { "no rate", 36, 100, 0.0, false },
        { "negative rate", 36, 100, -44100.0, false },
        { "rate not a number", 36, 100, std::numeric_limits<double>::quiet_NaN(), false },
        { "infinite rate", 36, 100, std::numeric_limits<double>::infinity(), false },
    };
    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        p->setKitSample (c.note, constant (1, c.length, 1.0f), c.rate, 0);
        EXPECT_EQ (p->isKitSlotLoaded (c.note), c.loaded) << c.name;
    }
}

TEST (KitSlots, NotesOutsideTheKitChangeNothing)
{
    auto p = makeProcessor();
    const auto loadedNotes = [&p] {
        std::vector<int> notes;
        for (int note = 0; note < 128; ++note)
            if (p->isKitSlotLoaded (note))
                notes.push_back (note);
        return notes;
    };
    const auto before = loadedNotes();
    // Out-of-range notes, down to INT_MIN, neither load a slot nor change which slots a new
    // processor already has loaded.
    for (int note : { -1, 128, 1000, std::numeric_limits<int>::min() })
    {
        p->setKitSample (note, constant (1, 100, 1.0f), 44100.0, 0);
        EXPECT_FALSE (p->isKitSlotLoaded (note)) << note;
        EXPECT_EQ (loadedNotes(), before) << note;
    }
}

TEST (KitSlots, ClearingTheKitSilencesItAndEmptiesEverySlot)
{
    auto p = preparedProcessor (44100.0);
    p->setKitSample (36, constant (1, 44100, 1.0f), 44100.0, 1);
    p->setKitSample (38, constant (1, 44100, 1.0f), 44100.0, 0);
    runBlock (*p, 64, noteOns ({ { 36, 127 }, { 38, 127 } }));
    drainHits (*p);

    // clearKit empties every slot and frees every voice at once; a later note is silent but still
    // queued, marked not played.
    p->clearKit();
    EXPECT_FALSE (p->isKitSlotLoaded (36));
    EXPECT_FALSE (p->isKitSlotLoaded (38));
    for (const auto& v : p->getKitVoices())
        EXPECT_EQ (v.note, -1);
    auto out = runBlock (*p, 64, noteOns ({ { 36, 127 } }));
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
    const auto hits = drainHits (*p);
    ASSERT_EQ (hits.size(), 1u);
    EXPECT_FALSE (hits[0].played);
}

TEST (KitSlots, AVoiceCarriesOnInANewSampleFromItsPosition)
{
    auto p = preparedProcessor (44100.0);
    p->setKitSample (36, ramp (4000), 44100.0, 0);
    runBlock (*p, 100, noteOns ({ { 36, 127 } }));
    auto replacement = ramp (4000);
    replacement.applyGain (2.0f);
    // After 100 samples the voice stands at position 100, so the doubled ramp it now reads gives
    // 0.9 × 200 = 180: it carries on from its position rather than restarting.
    p->setKitSample (36, std::move (replacement), 44100.0, 0);
    auto out = runBlock (*p, 100);
    EXPECT_NEAR (out.getSample (0, 0), 0.9f * 200.0f, 1e-3f);

    // A one-sample pad does not count as loaded, so the voice playing it stops and frees its slot.
    p->setKitSample (36, constant (1, 1, 1.0f), 44100.0, 0);   // no longer loaded: the voice stops
    out = runBlock (*p, 100);
    EXPECT_EQ (out.getMagnitude (0, 100), 0.0f);
    EXPECT_EQ (p->getKitVoices()[0].note, -1);
}
