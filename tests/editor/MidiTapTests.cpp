/*
 * Tests that drive MidiTap by calling handleIncomingMidiMessage directly, as a MIDI input thread
 * would, then check what reaches a RecordingSink. Most tests give the tap a PostedQueue, so the
 * deferred work runs only when runAll is called, as the message thread would run it later. The
 * last test uses the tap's default poster and pumps a real message loop instead. A shared bool
 * passed to each tap acts as the alive flag that the deferred work checks. Every processor is a
 * standalone one with a single loaded pad, so whether a note is played depends on that pad, on kit
 * voicing and on whether a block has run.
 */
#include <gtest/gtest.h>
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/RecordingSink.h"
#include "editor/MidiTap.h"

using namespace tg;
using namespace tg::test;

namespace
{
/** Keeps posted callbacks until the test runs them, as the message thread would later. */
struct PostedQueue
{
    // Callbacks in the order they were posted; the flood test counts them to see how many the tap
    // let through.
    std::vector<std::function<void()>> callbacks;
    // The returned function captures this, so the queue must outlive every call the tap makes
    // through it.
    MidiTap::Post poster()
    {
        return [this] (std::function<void()> f) { callbacks.push_back (std::move (f)); };
    }
    void runAll()
    {
        // The queue is emptied before any callback runs, so a callback that posts again lands in a
        // fresh vector and waits for the next runAll; it never grows the vector being looped over.
        auto now = std::exchange (callbacks, {});
        for (auto& f : now)
            f();
    }
};

// Builds a standalone processor prepared at 44100 Hz with 256-frame blocks, with one silent
// 100-frame mono pad on the given note.
std::unique_ptr<ThimbleGrooveProcessor> standaloneWithPad (int note)
{
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    p->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> pad (1, 100);
    pad.clear();
    p->clearKit();   // a kit of this one pad, not the one a new processor sounds
    p->setKitSample (note, std::move (pad), 44100.0, 0);
    return p;
}

// Runs one silent 256-frame stereo block with no MIDI, which is what the "audio running" cases
// rely on to put the processor in its running state.
void runBlock (ThimbleGrooveProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace

// Every case gets a fresh sink, queue and tap on the same processor. Only a note-on with a nonzero
// velocity yields one "tgMidiIn" event, carrying the message's own note and velocity. A note-on
// with velocity 0 is treated like a note-off and sends nothing.
TEST (MidiTap, OnlyNoteOnsWithAVelocityReachThePage)
{
    struct Case { const char* name; juce::MidiMessage message; bool reaches; };
    const Case cases[] = {
        { "note-on", juce::MidiMessage::noteOn (1, 36, (juce::uint8) 90), true },
        { "note-on on channel 10", juce::MidiMessage::noteOn (10, 38, (juce::uint8) 1), true },
        { "velocity 0", juce::MidiMessage::noteOn (1, 36, (juce::uint8) 0), false },
        { "note-off", juce::MidiMessage::noteOff (1, 36, (juce::uint8) 64), false },
        { "controller", juce::MidiMessage::controllerEvent (1, 7, 100), false },
        { "clock", juce::MidiMessage::midiClock(), false },
        { "sysex", juce::MidiMessage::createSysExMessage ("\x01\x02", 2), false },
    };
    auto p = standaloneWithPad (36);
    for (const auto& c : cases)
    {
        RecordingSink sink;
        PostedQueue posted;
        MidiTap tap (*p, sink, std::make_shared<bool> (true), posted.poster());
        // No source device is passed; the tap is judged on the message alone.
        tap.handleIncomingMidiMessage (nullptr, c.message);
        // Nothing reaches the sink until the posted work runs.
        posted.runAll();
        ASSERT_EQ (sink.events.size(), c.reaches ? 1u : 0u) << c.name;
        if (c.reaches)
        {
            EXPECT_EQ (sink.events[0].id, "tgMidiIn");
            EXPECT_EQ ((int) sink.events[0].payload["note"], c.message.getNoteNumber()) << c.name;
            EXPECT_EQ ((int) sink.events[0].payload["velocity"], (int) c.message.getVelocity()) << c.name;
        }
    }
}

// Each case gets a new processor, because voicing and the running state are set per case. Every
// note-on still gives exactly one event; only its "played" flag changes. Note 37 has no sample
// loaded, so that pad is empty.
TEST (MidiTap, PlayedOnlyWhenTheRunningProcessorVoicesTheNote)
{
    struct Case { const char* name; int note; bool voicing; bool running; bool played; };
    const Case cases[] = {
        { "loaded pad, voicing on, audio running", 36, true, true, true },
        { "empty pad", 37, true, true, false },
        { "voicing off", 36, false, true, false },
        { "no audio device running", 36, true, false, false },
    };
    for (const auto& c : cases)
    {
        auto p = standaloneWithPad (36);
        p->setKitMidi (c.voicing, 1.0f);
        if (c.running)
            runBlock (*p);
        RecordingSink sink;
        PostedQueue posted;
        MidiTap tap (*p, sink, std::make_shared<bool> (true), posted.poster());
        tap.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100));
        posted.runAll();
        ASSERT_EQ (sink.events.size(), 1u) << c.name;
        EXPECT_EQ ((bool) sink.events[0].payload["played"], c.played) << c.name;
    }
}

TEST (MidiTap, ANoteWhileTheLoopPlaysSaysWhereTheLoopStoodAsItCame)
{
    auto p = standaloneWithPad (36);
    // A one-second silent loop at 44100 Hz, so 0.25 s plus one short block stays well inside it.
    juce::AudioBuffer<float> loop (1, 44100);
    loop.clear();
    p->setLoopSource (std::move (loop), 44100.0, 0.0);
    RecordingSink sink;
    PostedQueue posted;
    MidiTap tap (*p, sink, std::make_shared<bool> (true), posted.poster());
    // This first note arrives before the loop starts, so its event carries no loopPosSec.
    tap.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100));

    p->startLoop (0.25);
    // The time taken by the block and the second note bounds how far past 0.25 s the reported
    // position may lie.
    const double before = juce::Time::getMillisecondCounterHiRes();
    runBlock (*p);
    tap.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100));
    const double took = (juce::Time::getMillisecondCounterHiRes() - before) / 1000.0;
    // The message thread runs later, after another block: the note says where the loop stood
    // as it came in, at most as far past 0.25 s as time went by since the first block began.
    runBlock (*p);
    posted.runAll();
    ASSERT_EQ (sink.events.size(), 2u);
    EXPECT_FALSE (sink.events[0].payload.hasProperty ("loopPosSec"));
    const double at = (double) sink.events[1].payload["loopPosSec"];
    EXPECT_GE (at, 0.25);
    EXPECT_LE (at, 0.25 + took);
}

// The alive flag is cleared after the note is posted but before the posted work runs. The work
// then sends nothing, yet it still counts itself out of the notes in flight.
TEST (MidiTap, ANoteThatArrivesAfterTheEditorClosedSendsNothing)
{
    auto p = standaloneWithPad (36);
    RecordingSink sink;
    PostedQueue posted;
    auto alive = std::make_shared<bool> (true);
    MidiTap tap (*p, sink, alive, posted.poster());
    tap.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100));
    *alive = false;
    posted.runAll();
    EXPECT_TRUE (sink.events.empty());
    EXPECT_EQ (tap.getNotesInFlight(), 0);
}

// A thousand note-ons arrive with no posted work run in between. Only maxInFlight callbacks are
// posted, and the notes beyond that are dropped, not queued.
TEST (MidiTap, AFloodingDeviceKeepsABoundedNumberOfNotesInFlight)
{
    auto p = standaloneWithPad (36);
    RecordingSink sink;
    PostedQueue posted;
    MidiTap tap (*p, sink, std::make_shared<bool> (true), posted.poster());
    for (int i = 0; i < 1000; ++i)
        tap.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100));
    EXPECT_EQ (posted.callbacks.size(), (size_t) MidiTap::maxInFlight);
    EXPECT_EQ (tap.getNotesInFlight(), MidiTap::maxInFlight);

    posted.runAll();
    EXPECT_EQ (sink.events.size(), (size_t) MidiTap::maxInFlight);
    // Note numbers cycle as i % 128, so the last delivered note being (maxInFlight - 1) % 128
    // shows that the earliest notes were the ones kept.
    EXPECT_EQ ((int) sink.events.back().payload["note"], (MidiTap::maxInFlight - 1) % 128) << "the first ones, in order";
    EXPECT_EQ (tap.getNotesInFlight(), 0);

    // Running the queue brings the count back to zero, so a new note is accepted again.
    tap.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    posted.runAll();
    EXPECT_EQ ((int) sink.events.back().payload["note"], 60) << "room again once the queue drained";
}

TEST (MidiTap, PostsToTheMessageThreadByDefault)
{
    // The test thread becomes the message thread, so the note sent from midiThread must be posted
    // there. It appears only once pumpUntil runs the loop, within its limit of 2000.
    becomeMessageThread();
    auto p = standaloneWithPad (36);
    RecordingSink sink;
    MidiTap tap (*p, sink, std::make_shared<bool> (true));
    std::thread midiThread ([&] { tap.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 36, (juce::uint8) 64)); });
    midiThread.join();
    EXPECT_TRUE (sink.events.empty()) << "nothing is sent from the MIDI thread itself";
    EXPECT_TRUE (pumpUntil ([&] { return ! sink.events.empty(); }, 2000));
    EXPECT_EQ ((int) sink.events[0].payload["velocity"], 64);
}
