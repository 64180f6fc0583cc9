/*
 * Tests ArmTrace, which records the times of an arm's path (a frame read from the page's socket,
 * its hand-over to the processor, the first armed block, the loop start) and of the transport
 * starting to roll, then turns them into text lines taken with takeNewLines. The first test feeds
 * events from a separate thread and checks each line's format, that later events of the same arm
 * or the same roll add nothing, and that a second arm is numbered apart. A disabled trace records
 * nothing. The last test sets TG_ARM_TRACE and runs real processor blocks to see the trace report
 * the samples where arming and the loop start fall.
 */
#include <gtest/gtest.h>
#include "support/ProcessorHarness.h"
#include "engine/ArmTrace.h"

#include <cstdlib>
#include <thread>

using namespace tg;
using namespace tg::test;

namespace
{
// A playing host position at 120 BPM in 4/4 at the given sample and ppq.
juce::AudioPlayHead::PositionInfo rollingAt (std::int64_t samples, double ppq)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (120.0);
    info.setIsPlaying (true);
    info.setPpqPosition (ppq);
    info.setTimeInSamples (samples);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    return info;
}

// One silent stereo block; the output is thrown away because only the trace matters here.
void runBlock (ThimbleGrooveProcessor& p, int n)
{
    juce::AudioBuffer<float> b (2, n);
    b.clear();
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
}

/** The processor reads the switch as it is made; the switch is put back after. */
struct TraceSwitchedOn
{
    // Overwrite flag 1 replaces any value already set; the destructor unsets the variable and does
    // not restore an earlier value.
    TraceSwitchedOn() { setenv ("TG_ARM_TRACE", "1", 1); }
    ~TraceSwitchedOn() { unsetenv ("TG_ARM_TRACE"); }
};
} // namespace

TEST (ArmTrace, AudioThreadPositionsReachTheWriterOncePerArmInOrder)
{
    ArmTrace trace (true);
    // The read at 100.25 and the hand-over at 100.5 become the "250.0 ms later" of the second
    // line.
    trace.setIncomingFrameReadAt (100.25);
    trace.armReceived (100.5);

    // The audio side runs on a thread of its own, as the host's would.
    std::thread audio ([&trace]
    {
        // A stopped block adds nothing; the first playing block, at sample 1024, is the roll
        // reported, and the next playing block belongs to the same roll.
        trace.transportBlock (false, 0, 0.0, 99.0);
        trace.transportBlock (true, 1024, 0.0853, 99.5);
        trace.transportBlock (true, 2048, 0.1706, 99.52);   // still the same roll
        trace.armedBlock (96000, 7.9, 100.6);
        trace.armedBlock (97024, 7.98, 100.62);               // later blocks of the same arm are not kept
        trace.loopStarted (96256, 8.0, 100.62);
    });
    audio.join();

    const auto lines = trace.takeNewLines();
    // The roll comes first, ahead of the arm lines, although armReceived was called before it;
    // wall times carry six decimals and ppq four.
    ASSERT_EQ (lines.size(), 4u);
    EXPECT_EQ (lines[0], "tg-armtrace: transport rolled wall=99.500000 samples=1024 ppq=0.0853");
    EXPECT_EQ (lines[1], "tg-armtrace: arm 1 read from the page's socket wall=100.250000 handed to the processor wall=100.500000 (250.0 ms later)");
    EXPECT_EQ (lines[2], "tg-armtrace: arm 1 first armed block wall=100.600000 samples=96000 ppq=7.9000");
    EXPECT_EQ (lines[3], "tg-armtrace: arm 1 loop started wall=100.620000 samples=96256 ppq=8.0000");
    // Taking the lines empties them, so a second take finds nothing.
    EXPECT_TRUE (trace.takeNewLines().empty());

    // A second arm is told apart from the first.
    trace.armReceived (110.0);
    trace.armedBlock (120000, 9.0, 110.1);
    const auto next = trace.takeNewLines();
    ASSERT_EQ (next.size(), 2u);
    // rfind with a start of 0 returns 0 only when the line begins with the prefix.
    EXPECT_EQ (next[0].rfind ("tg-armtrace: arm 2 read", 0), 0u);
    EXPECT_EQ (next[1], "tg-armtrace: arm 2 first armed block wall=110.100000 samples=120000 ppq=9.0000");
}

TEST (ArmTrace, ATraceThatIsOffRecordsAndWritesNothing)
{
    // Off: every call below must leave nothing to take.
    ArmTrace trace (false);
    trace.armReceived (1.0);
    trace.transportBlock (true, 0, 0.0, 1.0);
    trace.armedBlock (10, 0.1, 1.0);
    trace.loopStarted (20, 0.2, 1.0);
    EXPECT_TRUE (trace.takeNewLines().empty());
}

TEST (ArmTrace, ProcessorTracesTheArmedBlockAndTheBarLineSampleItStartedOn)
{
    TraceSwitchedOn on;
    auto p = makeProcessor();
    ASSERT_TRUE (p->getArmTrace().isEnabled());
    p->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> loop (1, 48000);
    loop.clear();
    p->setLoopSource (std::move (loop), 48000.0, 0.0);
    FakePlayHead head;
    p->setPlayHead (&head);

    // The bar line (ppq 4 at 120 BPM, 48 kHz) is host sample 96000; the block holding it starts 281 before.
    const double perSample = 2.0 / 48000.0;
    // A rolling block before the arm, at sample 94488 (95000 - 512), which is the roll line's
    // sample.
    head.position = rollingAt (95000 - 512, (95000 - 512) * perSample);
    runBlock (*p, 512);
    // Arming while the host rolls makes the loop wait for the bar line.
    p->armLoop (0.0);
    head.position = rollingAt (95000, 95000 * perSample);
    // At sample 95000, ppq is 3.9583; the bar line at 96000 lies past this 512-sample block, so
    // this is the first armed block but nothing starts.
    runBlock (*p, 512);
    head.position = rollingAt (95719, 95719 * perSample);
    // This block starts at 95719, and 95719 + 281 = 96000 puts the bar line inside it, so the loop
    // starts here.
    runBlock (*p, 512);
    EXPECT_TRUE (p->isPreviewPlaying());

    const auto lines = p->getArmTrace().takeNewLines();
    // The second line, the arm's read and hand-over, is not checked.
    ASSERT_EQ (lines.size(), 4u);
    EXPECT_NE (lines[0].find ("transport rolled"), std::string::npos);
    EXPECT_NE (lines[0].find ("samples=94488 "), std::string::npos);
    EXPECT_NE (lines[2].find ("arm 1 first armed block"), std::string::npos);
    EXPECT_NE (lines[2].find ("samples=95000 ppq=3.9583"), std::string::npos);
    EXPECT_NE (lines[3].find ("arm 1 loop started"), std::string::npos);
    EXPECT_NE (lines[3].find ("samples=96000 ppq=4.0000"), std::string::npos);
    // head is destroyed before p at the end of the scope, so the processor is cleared of it first.
    p->setPlayHead (nullptr);
}
