/*
 * Checks HitPump, which takes the hits recorded while a block was processed and emits each one as
 * a tgMidiIn event to a sink. A single pump call sends at most 16 events, in arrival order. Each
 * event holds the note, the velocity and whether the loaded kit sounded it. The second test covers
 * starting and stopping the pump and its fixed interval.
 */
#include <gtest/gtest.h>
#include "support/ProcessorHarness.h"
#include "support/RecordingSink.h"
#include "editor/HitPump.h"

using namespace tg;
using namespace tg::test;

TEST (HitPump, TwentyHitsReachThePageAs16Then4InOrder)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> pad (1, 100);
    pad.clear();
    // clearKit runs before the pad is set, so note 40 is the only pad that can sound.
    p->clearKit();   // a kit of this one pad, not the one a new processor sounds
    p->setKitSample (40, std::move (pad), 44100.0, 0);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    // Twenty note-ons on channel 10, notes 30 to 49 with velocities 100 to 119, one at each sample
    // offset 0 to 19. Order and values can then be checked hit by hit.
    for (int i = 0; i < 20; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (10, 30 + i, (juce::uint8) (100 + i)), i);
    p->processBlock (buffer, midi);

    RecordingSink sink;
    // The pump is built after processBlock, so all twenty hits are already waiting before the
    // first call.
    HitPump pump (*p, sink);
    pump.pump();
    EXPECT_EQ (sink.events.size(), 16u);
    pump.pump();
    ASSERT_EQ (sink.events.size(), 20u);
    pump.pump();
    EXPECT_EQ (sink.events.size(), 20u) << "nothing left";

    for (int i = 0; i < 20; ++i)
    {
        const auto& e = sink.events[(size_t) i];
        EXPECT_EQ (e.id, "tgMidiIn");
        EXPECT_EQ (propertyNames (e.payload), (juce::StringArray { "note", "velocity", "played" }));
        EXPECT_EQ ((int) e.payload["note"], 30 + i);
        EXPECT_EQ ((int) e.payload["velocity"], 100 + i);
        EXPECT_EQ ((bool) e.payload["played"], 30 + i == 40) << "only the loaded pad sounds natively";
    }
}

TEST (HitPump, RunsEvery10MsOnTheMessageThread)
{
    auto p = makeProcessor();
    RecordingSink sink;
    HitPump pump (*p, sink);
    EXPECT_FALSE (pump.isRunning());
    pump.start();
    EXPECT_TRUE (pump.isRunning());
    // Only the interval constant is checked. Start and stop are observed through isRunning alone.
    EXPECT_EQ (HitPump::intervalMs, 10);
    pump.stop();
    EXPECT_FALSE (pump.isRunning());
}
