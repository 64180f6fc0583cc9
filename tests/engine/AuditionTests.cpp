/*
 * Tests the audition path in three parts. decideArmStart decides whether an armed loop starts in
 * this block and where; renderPreviewSource reads a PreviewSource into output channels with
 * looping, linear interpolation, channel mapping and guarding of bad positions; and the
 * processor's loop and shot previews start, arm, cross-fade, fade out on stop and hold up against
 * a block rendering on another thread at the same time. Ramp sources make every output value name
 * the source sample it was read from, so positions can be checked exactly, and constant or sine
 * sources show levels, fades and jumps.
 */
#include <gtest/gtest.h>
#include "support/BlockRunner.h"
#include "support/ProcessorHarness.h"
#include "engine/BarArming.h"
#include "engine/PreviewSource.h"

#include <cmath>
#include <functional>
#include <vector>
#include <limits>
#include <thread>

using namespace tg;
using namespace tg::test;

namespace
{
// NaN and infinity feed the checks that non-finite ppq, tempo, positions and offsets are handled.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

/** Channel c holds (c + 1) * 1000 + i at sample i, so every output value names the sample it came from. */
juce::AudioBuffer<float> ramp (int channels, int length, float perChannelStep = 1000.0f)
{
    // With the default step, channel 0 holds i and channel 1 holds 1000 + i; a step of 0 gives
    // every channel i. These integers are exact in float, so tests compare them with EXPECT_EQ.
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, (float) i + perChannelStep * (float) c);
    return b;
}

// Every channel holds one value, for checks of level rather than of position, such as fades and
// mixes.
juce::AudioBuffer<float> constant (int channels, int length, float value)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, length);
    return b;
}

// Renders n samples from offset 0 into a cleared buffer; position is in seconds and is moved on
// through the reference, and the ended result is handed back when asked for.
juce::AudioBuffer<float> renderInto (const PreviewSource& s, bool loops, double& position, int outChannels, int n, double outRate, bool* ended = nullptr)
{
    juce::AudioBuffer<float> out (outChannels, n);
    out.clear();
    const bool e = renderPreviewSource (s, loops, position, out.getArrayOfWritePointers(), outChannels, 0, n, outRate);
    if (ended != nullptr)
        *ended = e;
    return out;
}

// A host position with tempo, play state, ppq and meter, but no time in samples.
juce::AudioPlayHead::PositionInfo hostAt (double bpm, bool playing, double ppq, int num = 4, int den = 4)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (bpm);
    info.setIsPlaying (playing);
    info.setPpqPosition (ppq);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { num, den });
    return info;
}

/** Runs one block of silence through the processor and returns the output. */
juce::AudioBuffer<float> runSilentBlock (ThimbleGrooveProcessor& p, int n)
{
    // The buffer is cleared first, so anything in the output comes from the preview.
    juce::AudioBuffer<float> b (2, n);
    b.clear();
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
    return b;
}
} // namespace

//==============================================================================
TEST (BarArming, StartsOnTheNextBarLineOrAtOnce)
{
    // ppq now, bar length in quarters, host playing, tempo, sample rate and block size, then the
    // expected start and offset within the block.
    struct Case { const char* name; double ppq, bar; bool playing; double bpm, rate; int n; bool start; int offset; };
    // At 120 BPM and 48 kHz a quarter lasts 24000 samples; 3.98828125 is 0.01171875 quarters short
    // of 4, which is 281.25 samples, truncated to 281. In 6/8 at 90 BPM and 44.1 kHz a bar is 3
    // quarters of 29400 samples, and a gap of 0.0009765625 quarters is 28.7 samples, so 28.
    // Missing or non-finite timing starts at once, and an empty block never starts.
    const Case cases[] = {
        { "bar line 281 samples into the block", 3.98828125, 4.0, true, 120.0, 48000.0, 512, true, 281 },
        { "exactly on a bar line", 8.0, 4.0, true, 120.0, 48000.0, 512, true, 0 },
        { "just past a bar line waits a whole bar", 8.001, 4.0, true, 120.0, 48000.0, 512, false, 0 },
        { "6/8 at 90 bpm", 2.9990234375, 3.0, true, 90.0, 44100.0, 512, true, 28 },
        { "bar line beyond the block", 3.5, 4.0, true, 120.0, 48000.0, 512, false, 0 },
        { "non-positive bar length counts as 4/4", 3.98828125, 0.0, true, 120.0, 48000.0, 512, true, 281 },
        { "host stopped", 3.5, 4.0, false, 120.0, 48000.0, 512, true, 0 },
        { "no ppq", -1.0, 4.0, true, 120.0, 48000.0, 512, true, 0 },
        { "no tempo", 3.5, 4.0, true, 0.0, 48000.0, 512, true, 0 },
        { "no sample rate", 3.5, 4.0, true, 120.0, 0.0, 512, true, 0 },
        { "NaN ppq", notANumber, 4.0, true, 120.0, 48000.0, 512, true, 0 },
        { "infinite ppq", inf, 4.0, true, 120.0, 48000.0, 512, true, 0 },
        { "infinite tempo", 3.5, 4.0, true, inf, 48000.0, 512, true, 0 },
        { "a block of no samples keeps waiting", 3.98828125, 4.0, true, 120.0, 48000.0, 0, false, 0 },
        { "a block of no samples keeps waiting with the host stopped", 3.5, 4.0, false, 120.0, 48000.0, 0, false, 0 },
        { "a block of no samples keeps waiting without a ppq", -1.0, 4.0, true, 120.0, 48000.0, 0, false, 0 },
    };
    for (const auto& c : cases)
    {
        // The result carries whether the loop starts in this block and the sample offset it starts
        // at.
        const auto d = decideArmStart (c.ppq, c.bar, c.playing, c.bpm, c.rate, c.n);
        EXPECT_EQ (d.start, c.start) << c.name;
        EXPECT_EQ (d.offset, c.offset) << c.name;
    }
}

TEST (BarArming, OffsetFollowsTheGapToTheBarLine)
{
    // For bar lines inside the block the offset is the gap in samples, truncated, never outside the block.
    const double bpm = 133.0, rate = 44100.0;
    const int n = 1024;
    // At 133 BPM and 44.1 kHz this is how far ppq moves per sample.
    const double quartersPerSample = bpm / 60.0 / rate;
    for (double gapSamples : { 0.0, 0.5, 1.0, 17.25, 500.9, 1023.0, 1023.99 })
    {
        // Places ppq gapSamples before ppq 16, a bar line in 4/4.
        const double ppq = 16.0 - gapSamples * quartersPerSample;
        const auto d = decideArmStart (ppq, 4.0, true, bpm, rate, n);
        ASSERT_TRUE (d.start) << gapSamples;
        // Rounding of the computed ppq may land one sample either side; a gap of 1.0, for example,
        // may come out as 0.9999 and give 0.
        EXPECT_NEAR (d.offset, std::floor (gapSamples), 1.0) << gapSamples;
        EXPECT_GE (d.offset, 0);
        // Even a gap of 1023.99 in a 1024-sample block must give an offset of at most 1023.
        EXPECT_LT (d.offset, n);
    }
}

TEST (BarArming, ProcessorStartsTheLoopAtTheBarLineSampleFromTheArmOffset)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);
    p->setLoopSource (ramp (1, 48000), 48000.0, 0.0);
    FakePlayHead head;
    p->setPlayHead (&head);

    // 0.5 s of a 48 kHz source is sample 24000, and the ramp's value there is 24000.
    p->armLoop (0.5); // starts at source sample 24000
    // One block (512 samples of 2/48000 quarters each) earlier, so the bar line falls beyond this
    // block.
    head.position = hostAt (120.0, true, 3.98828125 - 512 * (2.0 / 48000.0)); // the block before
    auto before = runSilentBlock (*p, 512);
    EXPECT_TRUE (p->isPreviewArmed());
    EXPECT_FALSE (p->isPreviewPlaying());
    EXPECT_EQ (before.getMagnitude (0, 512), 0.0f);

    head.position = hostAt (120.0, true, 3.98828125);
    auto out = runSilentBlock (*p, 512);
    EXPECT_FALSE (p->isPreviewArmed());
    EXPECT_TRUE (p->isPreviewPlaying());
    for (int ch = 0; ch < 2; ++ch)
    {
        // Silent up to the bar line, source sample 24000 at 281, and 230 samples further on by
        // 511, on both outputs from a mono source.
        EXPECT_EQ (out.getMagnitude (ch, 0, 281), 0.0f);
        EXPECT_EQ (out.getSample (ch, 281), 24000.0f);
        EXPECT_EQ (out.getSample (ch, 511), 24000.0f + 230.0f);
    }
    p->setPlayHead (nullptr);
}

TEST (BarArming, NewLoopsWhileArmedOrPlayingInARollingHostNeverRestartOrShiftIt)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);
    p->setLoopSource (ramp (1, 48000), 48000.0, 0.0);
    FakePlayHead head;
    p->setPlayHead (&head);
    // Starts one block before the block whose bar line lies 281 samples in.
    double ppq = 3.98828125 - 512 * (2.0 / 48000.0);
    // Each call renders one block and moves ppq on by one block, as a rolling host would.
    const auto block = [&]
    {
        head.position = hostAt (120.0, true, ppq);
        ppq += 512 * (2.0 / 48000.0);
        return runSilentBlock (*p, 512);
    };

    p->armLoop (0.5);
    block();
    // A new loop of the same length while the bar is awaited: the arm stands.
    p->setLoopSource (ramp (1, 48000, 0.0f), 48000.0, 0.0);
    EXPECT_TRUE (p->isPreviewArmed());
    auto first = block();
    // The start still lands at 281 with source sample 24000, so the arm was not moved.
    EXPECT_EQ (first.getSample (0, 281), 24000.0f);

    // Each new loop while it plays (a kit, a note played along) takes over where the last one was.
    juce::AudioBuffer<float> shifted (1, 48000);
    for (int i = 0; i < 48000; ++i)
        shifted.setSample (0, i, 100000.0f + (float) i);
    // Values of 100000 + i show which buffer sounded and from which sample.
    p->setLoopSource (std::move (shifted), 48000.0, 0.0);
    block();
    block();
    auto next = block(); // past the cross-fade
    EXPECT_TRUE (p->isPreviewPlaying());
    EXPECT_FALSE (p->isPreviewArmed());
    // The loop began at 24000 with 231 samples left in its first block, and two more blocks
    // followed, so this block starts at source sample 25255, read from the new buffer as 125255.
    EXPECT_EQ (next.getSample (0, 0), 100000.0f + 24000.0f + 231.0f + 1024.0f);
    EXPECT_EQ (next.getSample (0, 511), 100000.0f + 24000.0f + 231.0f + 1535.0f);
    p->setPlayHead (nullptr);
}

TEST (BarArming, ALoopArmedAgainWhileItPlaysSoundsUpToTheBarLineAndIsFadedIntoTheStartThere)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);
    p->setLoopSource (constant (1, 48000, 1.0f), 48000.0, 0.0);
    FakePlayHead head;
    p->setPlayHead (&head);
    // Already playing from the start before the arm, so the arm is a re-arm.
    p->startLoop (0.0);
    // Two blocks before the block with the bar line at 281.
    double ppq = 3.98828125 - 2 * 512 * (2.0 / 48000.0);
    const auto block = [&]
    {
        head.position = hostAt (120.0, true, ppq);
        ppq += 512 * (2.0 / 48000.0);
        return runSilentBlock (*p, 512);
    };
    block();

    // A new loop and an arm for the next bar (a mode switch, a start marker in a rolling host).
    p->setLoopSource (constant (1, 48000, 3.0f), 48000.0, 0.0);
    p->armLoop (0.5);
    const auto before = block();
    const auto bar = block(); // the bar line falls at sample 281
    const auto after = block();
    EXPECT_FALSE (p->isPreviewArmed());
    EXPECT_TRUE (p->isPreviewPlaying());

    // Never silent, never a dip: the loop plays on (taking the new buffer over where it was) up
    // to the bar line, and the start there comes in under its fade-out.
    for (const auto* b : { &before, &bar, &after })
        EXPECT_GE (b->findMinMax (0, 0, 512).getStart(), 1.0f - 1e-4f);
    // Just before the bar line, 792 samples (512 + 280) after the new buffer arrived, only the new
    // buffer's level of 3 is heard.
    EXPECT_EQ (bar.getSample (0, 280), 3.0f);
    // From the bar line on, the old tail fading out and the new start fading in are both at level
    // 3, so the sum never dips below it.
    EXPECT_GE (bar.findMinMax (0, 281, 231).getStart(), 3.0f - 1e-4f);
    EXPECT_EQ (after.getSample (0, 511), 3.0f);
    // The new start is where the bar line put it.
    EXPECT_NEAR (p->getLoopPositionSeconds(), 0.5 + (231.0 + 512.0) / 48000.0, 1e-9);
    p->setPlayHead (nullptr);
}

TEST (BarArming, AStartAtOnceWhileArmedDropsTheArm)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);
    p->setLoopSource (ramp (1, 48000), 48000.0, 0.0);
    FakePlayHead head;
    p->setPlayHead (&head);

    p->armLoop (0.5);
    p->startLoop (0.25); // the page goes on at once (a new audition tempo while the bar was awaited)
    EXPECT_FALSE (p->isPreviewArmed());
    head.position = hostAt (120.0, true, 3.98828125); // the bar line at sample 281
    const auto out = runSilentBlock (*p, 512);
    // 0.25 s is sample 12000 at block start, and the bar line at 281 changes nothing because the
    // arm is gone.
    EXPECT_EQ (out.getSample (0, 0), 12000.0f);
    EXPECT_EQ (out.getSample (0, 511), 12000.0f + 511.0f);
    EXPECT_NEAR (p->getLoopPositionSeconds(), 0.25 + 512.0 / 48000.0, 1e-12);
    p->setPlayHead (nullptr);
}

TEST (BarArming, ABlockOfNoSamplesLeavesTheLoopArmed)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 512);
    p->setLoopSource (ramp (1, 48000), 48000.0, 0.0);
    FakePlayHead head;
    p->setPlayHead (&head);

    p->armLoop (0.5);
    for (const auto& position : { hostAt (120.0, true, 3.98828125), hostAt (120.0, false, 3.98828125) })
    {
        head.position = position;
        // An empty block, with the host rolling or stopped, neither starts nor drops the arm.
        runSilentBlock (*p, 0);
        EXPECT_TRUE (p->isPreviewArmed());
        EXPECT_FALSE (p->isPreviewPlaying());
    }

    head.position = hostAt (120.0, true, 3.98828125);
    const auto out = runSilentBlock (*p, 512);
    EXPECT_FALSE (p->isPreviewArmed());
    EXPECT_EQ (out.getMagnitude (0, 0, 281), 0.0f);
    // The first real block starts the loop at the bar line as usual.
    EXPECT_EQ (out.getSample (0, 281), 24000.0f);
    p->setPlayHead (nullptr);
}

TEST (BarArming, StoppedHostStartsAtOnceAndStopCancelsAnArm)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 256);
    p->setLoopSource (constant (1, 1000, 0.25f), 44100.0, 0.0);

    p->armLoop (0.0); // no play head: the host is stopped
    auto out = runSilentBlock (*p, 256);
    EXPECT_TRUE (p->isPreviewPlaying());
    EXPECT_FALSE (p->isPreviewArmed());
    EXPECT_EQ (out.getSample (0, 0), 0.25f);

    p->stopPreview();
    // A long block lets the stopped loop's fade run out before the armed part begins.
    runSilentBlock (*p, 1024); // what played fades out
    FakePlayHead head;
    p->setPlayHead (&head);
    p->armLoop (0.0);
    // A stop right after the arm cancels it.
    p->stopPreview();
    for (int block = 0; block < 8; ++block) // crosses the bar line at ppq 4
    {
        // ppq runs from 3.9 in steps of 0.05, so the third block sits on the bar line at 4.0,
        // where an arm still standing would start.
        head.position = hostAt (120.0, true, 3.9 + block * 0.05);
        EXPECT_EQ (runSilentBlock (*p, 256).getMagnitude (0, 256), 0.0f);
    }
    EXPECT_FALSE (p->isPreviewPlaying());
    EXPECT_FALSE (p->isPreviewArmed());
    p->setPlayHead (nullptr);
}

//==============================================================================
TEST (PreviewRender, LoopWrapsAtItsEnd)
{
    struct Case { double loopEndSec; int wrapsAfter; };
    // An end at 1.5 s of a 44.1 kHz source wraps after 66150 samples; an end of zero, one beyond
    // the 2 s source, a negative end or NaN loop the whole 88200.
    const Case cases[] = { { 1.5, 66150 }, { 0.0, 88200 }, { 5.0, 88200 }, { -1.0, 88200 }, { notANumber, 88200 } };
    for (const auto& c : cases)
    {
        PreviewSource s { ramp (1, 88200), 44100.0, c.loopEndSec };
        double position = 0.0;
        // Three samples past the wrap, so the position is known after it.
        auto out = renderInto (s, true, position, 1, c.wrapsAfter + 3, 44100.0);
        EXPECT_EQ (out.getSample (0, c.wrapsAfter - 1), (float) (c.wrapsAfter - 1)) << c.loopEndSec;
        EXPECT_EQ (out.getSample (0, c.wrapsAfter), 0.0f) << c.loopEndSec;
        EXPECT_EQ (out.getSample (0, c.wrapsAfter + 2), 2.0f) << c.loopEndSec;
        // After wrapping, the position is three samples into the loop, in seconds.
        EXPECT_DOUBLE_EQ (position, 3.0 / 44100.0) << c.loopEndSec;
    }
}

TEST (PreviewRender, InterpolatesLinearlyBetweenRates)
{
    // A ramp source makes the interpolated value equal the source position read.
    struct Case { double sourceRate, outputRate; };
    const Case cases[] = { { 22050.0, 44100.0 }, { 44100.0, 48000.0 }, { 48000.0, 44100.0 }, { 44100.0, 44100.0 } };
    for (const auto& c : cases)
    {
        PreviewSource s { ramp (1, 4000), c.sourceRate, 0.0 };
        double position = 0.0;
        const int n = 1000;
        auto out = renderInto (s, true, position, 1, n, c.outputRate);
        // Source samples moved per output sample; from 44.1 to 48 kHz that is 0.91875, so output
        // sample 37 reads source position 33.99.
        const double step = c.sourceRate / c.outputRate;
        // Every 37th sample keeps the check short while landing at varied fractions between
        // samples.
        for (int i = 0; i < n; i += 37)
            EXPECT_NEAR (out.getSample (0, i), i * step, 1e-3) << c.sourceRate << " -> " << c.outputRate << " at " << i;
        // Position in seconds times source rate is the number of source samples moved on.
        EXPECT_NEAR (position * c.sourceRate, n * step, 1e-6);
    }
}

TEST (PreviewRender, SourceChannelsMapOntoOutputChannels)
{
    struct Case { const char* name; int sourceChannels, outputChannels; float expected[2]; };
    const Case cases[] = {
        { "mono source feeds both sides", 1, 2, { 5.0f, 5.0f } },
        { "stereo into mono keeps the first channel", 2, 1, { 5.0f, 0.0f } },
        { "stereo into stereo", 2, 2, { 5.0f, 1005.0f } },
        { "three channels into stereo ignores the third", 3, 2, { 5.0f, 1005.0f } },
    };
    for (const auto& c : cases)
    {
        PreviewSource s { ramp (c.sourceChannels, 100), 44100.0, 0.0 };
        // Five samples in, where channel 0 holds 5 and channel 1 holds 1005.
        double position = 5.0 / 44100.0;
        auto out = renderInto (s, true, position, c.outputChannels, 1, 44100.0);
        for (int ch = 0; ch < c.outputChannels; ++ch)
            EXPECT_EQ (out.getSample (ch, 0), c.expected[ch]) << c.name << " channel " << ch;
    }
}

TEST (PreviewRender, AnyStartPositionStaysInsideTheSource)
{
    // Huge, negative and non-finite positions must never become an index outside the buffer.
    struct Case { const char* name; double position; bool loops; float firstValue; bool ended; };
    const Case cases[] = {
        { "negative loop position starts at 0", -2.0, true, 0.0f, false },
        { "loop beyond its end takes the remainder", 250.0 / 100.0, true, 50.0f, false },
        { "NaN loop position starts at 0", notANumber, true, 0.0f, false },
        { "infinite loop position starts at 0", inf, true, 0.0f, false },
        { "huge loop position lands inside", 1e300, true, -1.0f, false },
        { "one-shot beyond its end is silent", 5.0, false, 0.0f, true },
        { "infinite one-shot position is silent", inf, false, 0.0f, true },
        { "NaN one-shot position starts at 0", notANumber, false, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        // 100 samples at 100 Hz is a one-second source whose values are 0 to 99 on every channel.
        PreviewSource s { ramp (1, 100, 0.0f), 100.0, 0.0 };
        double position = c.position;
        bool ended = false;
        auto out = renderInto (s, c.loops, position, 2, 10, 100.0, &ended);
        // A negative expected value stands for no exact first value, as for 1e300, and only the
        // range check below applies.
        if (c.firstValue >= 0.0f)
            EXPECT_EQ (out.getSample (0, 0), c.firstValue) << c.name;
        for (int i = 0; i < 10; ++i)
        {
            // Every output value stays inside 0 to 99, so no index left the buffer; for a loop at
            // 2.5 s the remainder 0.5 s reads sample 50.
            EXPECT_GE (out.getSample (0, i), 0.0f) << c.name;
            EXPECT_LT (out.getSample (0, i), 100.0f) << c.name;
        }
        EXPECT_EQ (ended, c.ended) << c.name;
        // Even from an infinite or NaN start the position comes back finite.
        EXPECT_TRUE (std::isfinite (position)) << c.name;
    }
}

TEST (PreviewRender, OneShotEndsWhenItReachesItsLastSample)
{
    PreviewSource s { constant (1, 100, 1.0f), 44100.0, 0.0 };
    double position = 0.0;
    bool ended = false;
    auto out = renderInto (s, false, position, 1, 200, 44100.0, &ended);
    EXPECT_TRUE (ended);
    // A 100-sample one-shot sounds samples 0 to 98, ends once the read position reaches sample 99,
    // and leaves the position there.
    EXPECT_EQ (out.getMagnitude (0, 0, 99), 1.0f);
    EXPECT_EQ (out.getSample (0, 98), 1.0f);
    EXPECT_EQ (out.getMagnitude (0, 99, 101), 0.0f);
    EXPECT_DOUBLE_EQ (position, 99.0 / 44100.0);
}

TEST (PreviewRender, EmptyOrRatelessSourcesAndNonFiniteSamplesAreSilent)
{
    struct Case { const char* name; int length; double rate, outRate; bool loops; bool ended; };
    const Case cases[] = {
        { "empty loop", 0, 44100.0, 44100.0, true, false },
        { "one-sample loop", 1, 44100.0, 44100.0, true, false },
        { "empty one-shot ends", 0, 44100.0, 44100.0, false, true },
        { "rateless one-shot ends", 100, 0.0, 44100.0, false, true },
        { "no output rate", 100, 44100.0, 0.0, true, false },
    };
    for (const auto& c : cases)
    {
        // Empty, one-sample or rateless sources and a zero output rate give silence, and only
        // one-shots report having ended.
        PreviewSource s { constant (1, c.length, 1.0f), c.rate, 0.0 };
        double position = 0.25;
        bool ended = false;
        auto out = renderInto (s, c.loops, position, 1, 64, c.outRate, &ended);
        EXPECT_EQ (out.getMagnitude (0, 64), 0.0f) << c.name;
        EXPECT_EQ (ended, c.ended) << c.name;
        // The position is left untouched when nothing can be rendered.
        EXPECT_EQ (position, 0.25) << c.name;
    }

    // Infinite samples with a NaN among them must come out as silence rather than as non-finite
    // output.
    PreviewSource s { constant (1, 10, std::numeric_limits<float>::infinity()), 100.0, 0.0 };
    s.buffer.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    double position = 0.0;
    auto out = renderInto (s, true, position, 1, 20, 100.0);
    EXPECT_EQ (out.getMagnitude (0, 20), 0.0f);
}

//==============================================================================
TEST (Audition, PlayShotAndStopThroughTheProcessor)
{
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    p->prepareToPlay (44100.0, 64);
    p->setLoopSource (constant (1, 1000, 0.5f), 44100.0, 0.0);
    p->setShotSource (constant (1, 32, 0.25f), 44100.0);

    // A negative offset starts the loop at 0.
    p->startLoop (-2.0);
    EXPECT_EQ (p->getLoopPositionSeconds(), 0.0);
    p->startShot (0.0);
    EXPECT_TRUE (p->isPreviewPlaying());
    auto out = runSilentBlock (*p, 64);
    // The loop at 0.5 and the 32-sample shot at 0.25 add up to 0.75 while the shot lasts; by
    // sample 40 only the loop is heard.
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.75f);
    EXPECT_FLOAT_EQ (out.getSample (1, 30), 0.75f);
    EXPECT_FLOAT_EQ (out.getSample (0, 40), 0.5f);
    EXPECT_NEAR (p->getLoopPositionSeconds(), 64.0 / 44100.0, 1e-12);

    p->stopPreview();
    EXPECT_FALSE (p->isPreviewPlaying());
    // The loop fades out from where it stood, and is silent once the fade is over.
    const auto fading = runSilentBlock (*p, 1024);
    // The stop fade lasts cutFadeSec at 44.1 kHz, rounded up to whole samples; everything after it
    // is silent.
    const int fade = (int) std::ceil (ThimbleGrooveProcessor::cutFadeSec * 44100.0);
    // The fade starts from the level the loop was at, so the first sample is still near 0.5.
    EXPECT_NEAR (fading.getSample (0, 0), 0.5f, 1e-3f);
    EXPECT_EQ (fading.getMagnitude (0, fade, 1024 - fade), 0.0f);
    EXPECT_EQ (runSilentBlock (*p, 64).getMagnitude (0, 64), 0.0f);
}

TEST (Audition, ReplacingASourceKeepsPlayStateAndPosition)
{
    auto p = makeProcessor();
    p->prepareToPlay (100.0, 10);
    p->setLoopSource (ramp (1, 100), 100.0, 0.0);
    p->startLoop (0.0);
    runSilentBlock (*p, 10);
    p->setLoopSource (ramp (1, 100, 0.0f), 100.0, 0.0);
    EXPECT_TRUE (p->isPreviewPlaying());
    // Ten samples at 100 Hz is 0.1 s, kept across the new source.
    EXPECT_DOUBLE_EQ (p->getLoopPositionSeconds(), 0.1);
    auto out = runSilentBlock (*p, 10);
    // The new ramp is read from sample 10, where the old one stood.
    EXPECT_EQ (out.getSample (0, 0), 10.0f);
}

TEST (Audition, ANewLoopWhilePlayingCrossFadesFromTheOldOneAtTheSamePlace)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 1024);
    p->setLoopSource (constant (1, 96000, 1.0f), 48000.0, 0.0);
    p->startLoop (0.5);
    runSilentBlock (*p, 256);
    p->setLoopSource (constant (1, 96000, 3.0f), 48000.0, 0.0);

    const int fade = (int) std::lround (ThimbleGrooveProcessor::loopCrossfadeSec * 48000.0); // 720 samples
    auto out = runSilentBlock (*p, 1024);
    EXPECT_NEAR (out.getSample (0, 0), 1.0f, 1e-4f);
    // Halfway through a linear cross-fade from 1 to 3 the output is 2, and the output never falls
    // on the way up.
    EXPECT_NEAR (out.getSample (0, fade / 2), 2.0f, 1e-3f);
    for (int i = 1; i < fade; ++i)
        EXPECT_GE (out.getSample (0, i), out.getSample (0, i - 1) - 1e-5f) << i;
    EXPECT_EQ (out.getSample (0, fade + 1), 3.0f);
    EXPECT_EQ (out.getSample (1, 1023), 3.0f);
    // The start at 0.5 s plus 256 and 1024 rendered samples.
    EXPECT_NEAR (p->getLoopPositionSeconds(), 0.5 + 1280.0 / 48000.0, 1e-12);

    // A fade that runs over a block goes on in the next from where it was.
    p->setLoopSource (constant (1, 96000, 5.0f), 48000.0, 0.0);
    // 360 samples is half the 720-sample fade, so the second block starts at 4, halfway between 3
    // and 5, and reaches 5 by its end.
    auto first = runSilentBlock (*p, 360);
    auto second = runSilentBlock (*p, 360);
    EXPECT_NEAR (first.getSample (0, 0), 3.0f, 1e-4f);
    EXPECT_NEAR (second.getSample (0, 0), 4.0f, 1e-3f);
    EXPECT_NEAR (second.getSample (0, 359), 5.0f, 1e-2f);
}

TEST (Audition, ANewLoopWhileStoppedOrAfterAStopTakesOverAtOnce)
{
    auto p = makeProcessor();
    p->prepareToPlay (48000.0, 256);
    p->setLoopSource (constant (1, 4800, 1.0f), 48000.0, 0.0);
    // Replaced before any start, so the second source plays at once with no fade from the first.
    p->setLoopSource (constant (1, 4800, 3.0f), 48000.0, 0.0);
    p->startLoop (0.0);
    EXPECT_EQ (runSilentBlock (*p, 256).getSample (0, 0), 3.0f);

    // Replaced while playing, then stopped and started again before any of it was heard: what
    // was heard last (the loop before) fades out under the new start, which then plays alone.
    p->setLoopSource (constant (1, 4800, 5.0f), 48000.0, 0.0);
    p->stopPreview();
    p->startLoop (0.0);
    const auto out = runSilentBlock (*p, 1024);
    // The 3 heard last fades out under the new start, and by sample 1023 only 5 remains.
    EXPECT_NEAR (out.getSample (0, 0), 3.0f, 1e-3f);
    EXPECT_EQ (out.getSample (0, 1023), 5.0f);
}

namespace
{
// A 440 Hz sine at half scale, 48000 samples long at 48 kHz: exactly 440 cycles, so it loops
// without a seam. Its own largest step from one sample to the next is 0.5 * 2 * pi * 440 / 48000.
constexpr double sineRate = 48000.0;
constexpr float sineStep = (float) (0.5 * 2.0 * 3.14159265358979 * 440.0 / sineRate);

// phaseCycles shifts the start by a fraction of a cycle: 0.25 is a quarter cycle, and 0.5 is the
// same wave turned upside down.
juce::AudioBuffer<float> sine (double phaseCycles = 0.0)
{
    juce::AudioBuffer<float> b (1, 48000);
    for (int i = 0; i < 48000; ++i)
        b.setSample (0, i, (float) (0.5 * std::sin (2.0 * 3.14159265358979 * (440.0 * i / sineRate + phaseCycles))));
    return b;
}

/** Appends `blocks` blocks of the processor's first output channel. */
void runInto (std::vector<float>& out, ThimbleGrooveProcessor& p, int blocks, int blockSize = 512)
{
    for (int k = 0; k < blocks; ++k)
    {
        const auto b = runSilentBlock (p, blockSize);
        // Only channel 0 is kept; blocks are joined end to end, so steps across block edges are
        // measured too.
        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + blockSize);
    }
}

// The largest jump between neighbouring samples; a hard cut from a half-scale sine jumps by up to
// 0.5, far above sineStep.
float largestStep (const std::vector<float>& x)
{
    float most = 0.0f;
    for (size_t i = 1; i < x.size(); ++i)
        most = std::max (most, std::abs (x[i] - x[i - 1]));
    return most;
}

// Root mean square over n samples; a half-scale sine has about 0.354, so more than 0.2 means it is
// still clearly sounding.
float rmsOver (const std::vector<float>& x, size_t from, size_t n)
{
    double sum = 0.0;
    for (size_t i = from; i < from + n; ++i)
        sum += (double) x[i] * x[i];
    return (float) std::sqrt (sum / (double) n);
}
} // namespace

TEST (Audition, WhatSoundsWhenItIsStoppedOrStartedElsewhereFadesInsteadOfCutting)
{
    enum class After { silence, sound };
    struct Case
    {
        const char* what;
        // A tolerance of 1.2 sineSteps allows a fade, which moves no faster than the sine;
        // restarts get 2.2 because two sines overlap for a moment.
        bool shot;                                        // the one-shot sounds instead of the loop
        std::function<void (ThimbleGrooveProcessor&, std::vector<float>&)> cut;   // may render blocks of its own into the output
        After after;
        float mostStep;                                   // a cut to silence steps by up to 0.5, a jump by up to 1
    };
    const Case cases[] = {
        { "a loop stopped", false, [] (auto& p, auto&) { p.stopPreview(); }, After::silence, 1.2f * sineStep },
        { "a loop stopped, then replaced before the next block", false,
          [] (auto& p, auto&) { p.stopPreview(); p.setLoopSource (constant (1, 48000, 0.9f), sineRate, 0.0); }, After::silence, 1.2f * sineStep },
        { "a loop replaced, then stopped before the next block", false,
          [] (auto& p, auto&) { p.setLoopSource (constant (1, 48000, 0.9f), sineRate, 0.0); p.stopPreview(); }, After::silence, 1.2f * sineStep },
        { "a loop stopped halfway through its cross-fade to a new one", false,
          [] (auto& p, auto& out) { p.setLoopSource (sine (0.25), sineRate, 0.0); runInto (out, p, 1, 360); p.stopPreview(); }, After::silence, 2.0f * sineStep },
        { "a one-shot stopped", true, [] (auto& p, auto&) { p.stopPreview(); }, After::silence, 1.2f * sineStep },
        { "a one-shot stopped, and another that is silent started before the next block", true,
          [] (auto& p, auto&) { p.stopPreview(); p.setShotSource (constant (1, 100, 0.0f), sineRate); p.startShot (0.0); }, After::silence, 1.2f * sineStep },
        { "a loop started again half a cycle on", false, [] (auto& p, auto&) { p.startLoop (0.5 / 440.0 + 0.25); }, After::sound, 2.2f * sineStep },
        { "a loop handed a new buffer and started again elsewhere", false,
          [] (auto& p, auto&) { p.setLoopSource (sine (0.5), sineRate, 0.0); p.startLoop (0.1); }, After::sound, 2.2f * sineStep },
    };
    for (const auto& c : cases)
    {
        auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
        p->prepareToPlay (sineRate, 512);
        if (c.shot)
        {
            p->setShotSource (sine(), sineRate);
            p->startShot (0.0);
        }
        else
        {
            p->setLoopSource (sine(), sineRate, 0.0);
            p->startLoop (0.0);
        }
        std::vector<float> out;
        // Four blocks of 2048 samples before the cut, long enough to be in steady play.
        runInto (out, *p, 4);
        const size_t cutAt = out.size();
        c.cut (*p, out);
        // Six blocks after the cut, well past any fade.
        runInto (out, *p, 6);

        EXPECT_LE (largestStep (out), c.mostStep) << c.what;
        if (c.after == After::silence)
        {
            // Heard for the fade, then nothing at all.
            const auto fade = (size_t) std::ceil (ThimbleGrooveProcessor::cutFadeSec * sineRate) + 360;
            // The first 48 samples after the cut are still loud, so the stop faded rather than
            // cut.
            EXPECT_GT (rmsOver (out, cutAt, 48), 0.2f) << c.what;
            for (size_t i = cutAt + fade; i < out.size(); ++i)
                ASSERT_EQ (out[i], 0.0f) << c.what << " at " << i - cutAt;
            EXPECT_FALSE (p->isPreviewSounding()) << c.what;
        }
        else
        {
            // A restart must stay loud in every 48-sample window, with no dip where the old and
            // new sound meet.
            for (size_t from = cutAt; from + 48 <= out.size(); from += 48)
                EXPECT_GT (rmsOver (out, from, 48), 0.2f) << c.what << " at " << from - cutAt;
        }
    }
}

TEST (Audition, AStopNoRenderSawForAWhileLeavesNothingToFadeAtTheNextStart)
{
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    p->prepareToPlay (sineRate, 512);
    p->setLoopSource (constant (1, 48000, 0.5f), sineRate, 0.0);
    p->startLoop (0.0);
    runSilentBlock (*p, 512);
    p->stopPreview();
    // No block runs (a host that stopped calling, no private output) until long after the stop.
    std::this_thread::sleep_for (std::chrono::milliseconds ((int) ThimbleGrooveProcessor::cutFreshMs + 50));
    p->setLoopSource (constant (1, 48000, 0.25f), sineRate, 0.0);
    p->startLoop (0.0);
    const auto out = runSilentBlock (*p, 512);
    // The new start plays alone at 0.25 from its first sample, with no 0.5 fading under it.
    EXPECT_EQ (out.getSample (0, 0), 0.25f);
    EXPECT_EQ (out.getSample (0, 511), 0.25f);
}

TEST (Audition, BusyPreviewLockSkipsTheBlockWithoutWaiting)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 128);
    p->setLoopSource (constant (1, 1000, 0.5f), 44100.0, 0.0);
    p->startLoop (0.0);

    juce::AudioBuffer<float> out (2, 128);
    {
        // The test thread holds the preview lock; if processBlock waited for it, the join below
        // would never return.
        const juce::ScopedLock held (p->getPreviewLock());
        // Another thread renders, as the host's audio thread would, while this one holds the lock.
        std::thread audio ([&] { out.clear(); juce::MidiBuffer m; p->processBlock (out, m); });
        audio.join();
    }
    // The skipped block is silent and the loop position has not moved.
    EXPECT_EQ (out.getMagnitude (0, 128), 0.0f);
    EXPECT_EQ (p->getLoopPositionSeconds(), 0.0);
    // Once the lock is free, the next block renders the loop from where it stood.
    EXPECT_EQ (runSilentBlock (*p, 128).getSample (0, 0), 0.5f);
}

TEST (Audition, NonFiniteOffsetsFromThePageStartAtZero)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 64);
    p->setLoopSource (ramp (1, 1000, 0.0f), 44100.0, 0.0);
    for (double offset : { notANumber, inf, -inf })
    {
        p->startLoop (offset);
        // Each non-finite offset, whether NaN, infinity or minus infinity, starts the loop or the
        // shot at 0.
        EXPECT_EQ (p->getLoopPositionSeconds(), 0.0) << offset;
        p->startShot (offset);
        EXPECT_EQ (p->getShotPositionSeconds(), 0.0) << offset;
        p->armLoop (offset);
        runSilentBlock (*p, 64); // no play head: starts at once at the arm offset
        // A non-finite arm offset also becomes 0, moved on by the one block rendered.
        EXPECT_NEAR (p->getLoopPositionSeconds(), 64.0 / 44100.0, 1e-12) << offset;
        p->stopPreview();
    }
    p->armLoop (1e300); // finite but far beyond the loop: lands inside it
    auto out = runSilentBlock (*p, 64);
    // Both output values fall within the ramp's 0 to 999.
    EXPECT_GE (out.getSample (0, 0), 0.0f);
    EXPECT_LT (out.getSample (0, 63), 1000.0f);
}

//==============================================================================
namespace
{
// At a processor rate of 100 Hz a block of 512 samples is 5.12 s, and a source of 1,000,000
// samples lasts 10,000 s: where a position lies tells which start it came from. The blocks
// run freely beside the test, as a host's would; a check counts every block that can have
// moved a start on (those finished since it, and the one under way), so a slow machine makes
// a check looser, never wrong.
constexpr double slowRate = 100.0;
constexpr int slowBlock = 512;
constexpr double slowBlockSeconds = slowBlock / slowRate;
constexpr int longSource = 1'000'000;
// Each race test repeats its start this many times, so rare timing windows get a chance to show.
constexpr int raceRounds = 500;

std::unique_ptr<ThimbleGrooveProcessor> slowProcessor()
{
    auto p = makeProcessor();
    p->prepareToPlay (slowRate, slowBlock);
    return p;
}
} // namespace

TEST (Audition, ALoopStartFromTheMessageThreadIsNeverUndoneByABlockRenderingMeanwhile)
{
    auto p = slowProcessor();
    p->setLoopSource (constant (1, longSource, 0.5f), slowRate, 0.0);
    p->startLoop (0.0);
    // The buffer and MIDI are owned by the mutable lambda, so each block reuses them without
    // touching the test thread's data.
    BlockRunner audio ([&p, out = juce::AudioBuffer<float> (2, slowBlock), midi = juce::MidiBuffer()] () mutable {
        p->processBlock (out, midi);
    });

    const double loopLength = longSource / slowRate;
    int lost = 0;
    for (int round = 0; round < raceRounds; ++round)
    {
        // Alternating 5000 s and 0 means a start undone by a block leaves the position thousands
        // of seconds away from where the new start would put it.
        const double offset = round % 2 == 0 ? 5000.0 : 0.0;
        const long before = audio.finishedBlocks();
        p->startLoop (offset);
        // Two more blocks finish, so at least one block has rendered after the start.
        audio.waitBlocks (2);
        const double position = p->getLoopPositionSeconds();
        // The blocks finished since the start, plus the one that may have been under way, at 5.12
        // s each.
        const double reach = (double) (audio.finishedBlocks() - before + 1) * slowBlockSeconds;
        // How far the loop has gone since the start, wrapping included.
        const double travelled = std::fmod (position - offset + loopLength, loopLength);
        if (travelled > reach + 1e-6)
            ++lost;
    }
    EXPECT_EQ (lost, 0) << "of " << raceRounds << " starts";
}

TEST (Audition, ANewShotIsNeverEndedOrRewoundByTheEndOfTheOneBeforeIt)
{
    auto p = slowProcessor();
    p->setShotSource (constant (1, longSource, 0.5f), slowRate);
    BlockRunner audio ([&p, out = juce::AudioBuffer<float> (2, slowBlock), midi = juce::MidiBuffer()] () mutable {
        p->processBlock (out, midi);
    });

    // The first shot starts 400 samples before its end, so the block that renders it ends it.
    const double nearTheEnd = (longSource - 400) / slowRate;
    int lost = 0;
    for (int round = 0; round < raceRounds; ++round)
    {
        p->startShot (nearTheEnd);
        // A varying busy wait moves the second start to different points within a block.
        for (volatile int spin = (round % 64) * 16; spin > 0; spin = spin - 1) {} // the next start lands at varying points of a block
        const long before = audio.finishedBlocks();
        p->startShot (0.0);
        audio.waitBlocks (2);
        const bool playing = p->isPreviewPlaying();
        const double position = p->getShotPositionSeconds();
        const double reach = (double) (audio.finishedBlocks() - before + 1) * slowBlockSeconds;
        // A shot could only have ended on its own if the blocks since the start cover the whole
        // 10000 s source.
        const bool couldHaveEnded = reach >= longSource / slowRate;
        // A lost round is a shot that stopped when it could not have reached its end, or a
        // position beyond reach, which would mean it still reads from the first shot's place.
        if ((! playing && ! couldHaveEnded) || position > reach + 1e-6)
            ++lost;
    }
    EXPECT_EQ (lost, 0) << "of " << raceRounds << " shots";
}
