/*
 * Tests the capture path, in which the processor records each processed input block into a fixed
 * sixty-second buffer and keeps one absolute peak per 1024 frames. The tests drive it through
 * `processBlock` via `runConstantBlock`, then read the buffer's write position, its peaks and
 * `getCapturedAudio`. A capture ends on its own when the buffer is full or on `stopCapture`, and
 * `startCapture` always resets it to empty. The file also checks that a wrapper's type decides
 * whether input reaches the output, and how the host's play head is read into tempo, transport and
 * bar length.
 */
#include <gtest/gtest.h>
#include "support/BlockRunner.h"
#include "support/ProcessorHarness.h"
#include "engine/HostTransport.h"

#include <cmath>
#include <limits>

using namespace tg::test;
using juce::AudioProcessor;

namespace
{
// Drops the sample rate and the success flag, so callers only see the channel vectors; before any
// capture they get an empty vector.
std::vector<std::vector<float>> capturedAudio (const ThimbleGrooveProcessor& p)
{
    std::vector<std::vector<float>> audio;
    double rate = 0.0;
    p.getCapturedAudio (audio, rate);
    return audio;
}

// Sets only the fields that are given, so a test can mimic a host that leaves tempo, position or
// time signature unset.
juce::AudioPlayHead::PositionInfo positionWith (std::optional<double> bpm, bool playing, std::optional<double> ppq,
                                               std::optional<juce::AudioPlayHead::TimeSignature> sig)
{
    juce::AudioPlayHead::PositionInfo info;
    if (bpm) info.setBpm (*bpm);
    info.setIsPlaying (playing);
    if (ppq) info.setPpqPosition (*ppq);
    if (sig) info.setTimeSignature (*sig);
    return info;
}
} // namespace

TEST (Capture, StopsByItselfWhenSixtySecondsAreFull)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 4096);
    p->startCapture();
    // Sixty seconds at 44100 Hz: 60 × 44100 frames.
    const std::uint64_t capacity = 2'646'000;
    const int block = 4096;
    std::uint64_t fed = 0;
    // Stops after 645 full blocks (2,641,920 frames), because one more block of 4096 would reach
    // 2,646,016 and pass the capacity.
    while (fed + block < capacity)
    {
        runConstantBlock (*p, block, { 0.1f, 0.1f });
        fed += block;
        ASSERT_TRUE (p->isCapturing()) << "ended early at " << fed;
    }
    // 2,646,000 − 2,641,920 = 4080 of the block's 4096 frames are kept, and the capture stops
    // itself.
    runConstantBlock (*p, block, { 0.1f, 0.1f }); // only the remainder fits
    EXPECT_FALSE (p->isCapturing());
    EXPECT_EQ (p->getCaptureBuffer().getWritePosition(), capacity);
    // A stopped capture ignores further blocks, so neither the write position nor the stored
    // samples change.
    runConstantBlock (*p, block, { 0.2f, 0.2f });
    EXPECT_EQ (p->getCaptureBuffer().getWritePosition(), capacity);
    EXPECT_NEAR (p->getCapturedSeconds(), 60.0, 1e-9);
    const auto audio = capturedAudio (*p);
    ASSERT_EQ (audio.size(), 2u);
    EXPECT_EQ (audio[0].size(), capacity);
    // The last stored sample still comes from the 0.1 blocks, not from the later 0.2 block.
    EXPECT_FLOAT_EQ (audio[1].back(), 0.1f);
}

TEST (Capture, PeaksHoldTheLargestAbsoluteSamplePer1024Frames)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 2048);
    p->startCapture();
    // The two channels carry opposite signs, so a peak of 0.5 shows that the absolute value is
    // taken across both channels.
    runConstantBlock (*p, 2048, { 0.5f, -0.5f });
    const auto peaks = p->getCaptureBuffer().readPeaks();
    ASSERT_EQ (peaks.size(), 3u); // entries below 2048 / 1024 + 1
    EXPECT_FLOAT_EQ (peaks[0], 0.5f);
    EXPECT_FLOAT_EQ (peaks[1], 0.5f);
    // The last entry covers frames from 2048 on, which have not been written yet, so it stays
    // zero.
    EXPECT_FLOAT_EQ (peaks[2], 0.0f);
}

TEST (Capture, NonFiniteSamplesDoNotPoisonThePeaks)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 1024);
    p->startCapture();

    juce::AudioBuffer<float> buffer (2, 1024);
    buffer.clear();
    // The NaN and both infinities sit in the same 1024-frame window as the finite −0.75.
    buffer.setSample (0, 10, nan);
    buffer.setSample (0, 11, inf);
    buffer.setSample (1, 12, -inf);
    buffer.setSample (1, 13, -0.75f);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);

    const auto peaks = p->getCaptureBuffer().readPeaks();
    // The non-finite samples are skipped, so the window's peak is the 0.75 from the finite sample.
    EXPECT_FLOAT_EQ (peaks[0], 0.75f);
    for (float v : peaks)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (Capture, RestartingBeginsAgainWithZeroedPeaks)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 1024);
    p->startCapture();
    runConstantBlock (*p, 3000, { 0.9f, 0.9f });
    // Restarting in mid-capture resets the write position to zero and clears the peaks left by the
    // 0.9 block.
    p->startCapture();
    EXPECT_TRUE (p->isCapturing());
    EXPECT_EQ (p->getCaptureBuffer().getWritePosition(), 0u);
    runConstantBlock (*p, 100, { 0.2f, 0.2f });
    const auto peaks = p->getCaptureBuffer().readPeaks();
    // 100 frames gives 100 / 1024 + 1 = 1 entry.
    ASSERT_EQ (peaks.size(), 1u);
    EXPECT_FLOAT_EQ (peaks[0], 0.2f);
    // A second read gives the same result, so reading peaks does not consume them.
    EXPECT_FLOAT_EQ (p->getCaptureBuffer().readPeaks().at (0), 0.2f);
    EXPECT_EQ (capturedAudio (*p)[0].size(), 100u);
}

TEST (Capture, SecondsAndAudioFollowTheWritePosition)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 1024);
    std::vector<std::vector<float>> audio { { 1.0f } };
    double rate = -1.0;
    // With nothing captured the call returns false and leaves both out-parameters untouched.
    EXPECT_FALSE (p->getCapturedAudio (audio, rate)) << "nothing captured yet";
    EXPECT_EQ (audio.size(), 1u);
    EXPECT_EQ (rate, -1.0);

    p->startCapture();
    runConstantBlock (*p, 66'150, { 0.1f, 0.1f });
    p->stopCapture();
    EXPECT_FALSE (p->isCapturing());
    // 66,150 / 44,100 = 1.5 seconds.
    EXPECT_DOUBLE_EQ (p->getCapturedSeconds(), 1.5);
    runConstantBlock (*p, 512, { 0.1f, 0.1f });
    EXPECT_DOUBLE_EQ (p->getCapturedSeconds(), 1.5) << "a stopped capture stays as it was";
    ASSERT_TRUE (p->getCapturedAudio (audio, rate));
    EXPECT_EQ (rate, 44100.0);
    EXPECT_EQ (audio.size(), 2u);
    EXPECT_EQ (audio[0].size(), 66'150u);
}

TEST (Capture, MonoBlockFillsOnlyTheChannelsItHas)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 256);
    p->startCapture();
    runConstantBlock (*p, 256, { 0.4f }); // a one-channel block into a stereo capture
    const auto audio = capturedAudio (*p);
    ASSERT_EQ (audio.size(), 2u);
    EXPECT_FLOAT_EQ (audio[0][100], 0.4f);
    // The capture keeps two channels, and the channel with no input stays zero.
    EXPECT_FLOAT_EQ (audio[1][100], 0.0f);
}

TEST (WrapperBranches, StandaloneCapturesInputButOutputsOnlyItsOwnSound)
{
    // Only Standalone withholds the input from the output, and every wrapper still captures the
    // input.
    struct Case { Wrapper wrapper; bool inputReachesOutput; };
    const Case cases[] = {
        { AudioProcessor::wrapperType_Standalone, false },
        { AudioProcessor::wrapperType_VST3, true },
        { AudioProcessor::wrapperType_AAX, true },
    };
    for (const auto& c : cases)
    {
        auto p = makeProcessor (c.wrapper);
        p->prepareToPlay (48000.0, 512);
        p->startCapture();
        juce::AudioBuffer<float> buffer (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, std::sin (0.01f * (float) i) * (ch == 0 ? 0.5f : -0.3f));
        // The input is copied first because `processBlock` writes its output into the same buffer.
        juce::AudioBuffer<float> input (buffer);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                // Exact equality: a wrapper that passes input through must not alter it at all.
                const float expected = c.inputReachesOutput ? input.getSample (ch, i) : 0.0f;
                ASSERT_EQ (buffer.getSample (ch, i), expected) << "wrapper " << (int) c.wrapper << " ch " << ch;
            }
        const auto audio = capturedAudio (*p);
        ASSERT_EQ (audio.size(), 2u);
        EXPECT_EQ (audio[0][300], input.getSample (0, 300)) << "capture holds the input, wrapper " << (int) c.wrapper;
        EXPECT_EQ (audio[1][300], input.getSample (1, 300));
    }
}

TEST (HostTransport, BarLengthFollowsTheTimeSignature)
{
    struct Case { int num, den; double quarters; };
    // Bar length is numerator × 4 / denominator quarters, e.g. 6/8 → 3. A zero or negative
    // denominator is treated as 4, so 5/0 → 20 and 3/−4 → 12.
    const Case cases[] = { { 4, 4, 4.0 }, { 6, 8, 3.0 }, { 7, 4, 7.0 }, { 3, 2, 6.0 }, { 5, 0, 20.0 }, { 3, -4, 12.0 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (tg::barLengthInQuarters (c.num, c.den), c.quarters) << c.num << "/" << c.den;
}

TEST (HostTransport, PositionFieldsFallBackWhenTheHostOmitsThem)
{
    const auto full = tg::readHostTransport (positionWith (128.0, true, 17.5, juce::AudioPlayHead::TimeSignature { 6, 8 }));
    EXPECT_EQ (full.bpm, 128.0);
    EXPECT_TRUE (full.playing);
    EXPECT_EQ (full.ppq, 17.5);
    EXPECT_EQ (full.barLength, 3.0);

    const auto bare = tg::readHostTransport (positionWith (std::nullopt, false, std::nullopt, std::nullopt));
    EXPECT_FALSE (bare.bpm.has_value());
    EXPECT_FALSE (bare.playing);
    // A missing position reads as −1, and a missing time signature gives a 4-quarter bar.
    EXPECT_EQ (bare.ppq, -1.0);
    EXPECT_EQ (bare.barLength, 4.0);

    // A default-constructed argument reads as stopped, with no position.
    const auto none = tg::readHostTransport ({});
    EXPECT_FALSE (none.playing);
    EXPECT_EQ (none.ppq, -1.0);
}

TEST (HostTransport, TempoAndTransportAreKeptAcrossBlocks)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 256);
    // Before any block has read a play head, the tempo is 0.
    EXPECT_EQ (p->getHostBpm(), 0.0);

    FakePlayHead head;
    head.position = positionWith (97.5, true, 0.0, std::nullopt);
    p->setPlayHead (&head);
    runConstantBlock (*p, 256, { 0.0f, 0.0f });
    EXPECT_EQ (p->getHostBpm(), 97.5);
    EXPECT_TRUE (p->isHostPlaying());

    head.position = positionWith (std::nullopt, true, 1.0, std::nullopt); // no tempo this block
    runConstantBlock (*p, 256, { 0.0f, 0.0f });
    // A block without a tempo keeps the last tempo that was read.
    EXPECT_EQ (p->getHostBpm(), 97.5);

    head.position = {}; // a play head that gives no position
    runConstantBlock (*p, 256, { 0.0f, 0.0f });
    // With no position the transport reads as stopped, but the tempo is still kept.
    EXPECT_FALSE (p->isHostPlaying());
    EXPECT_EQ (p->getHostBpm(), 97.5);

    // With the play head detached, the 140 BPM position below is never read.
    p->setPlayHead (nullptr);
    head.position = positionWith (140.0, true, 0.0, std::nullopt);
    runConstantBlock (*p, 256, { 0.0f, 0.0f });
    EXPECT_FALSE (p->isHostPlaying());
    EXPECT_EQ (p->getHostBpm(), 97.5);
}

TEST (Capture, ARestartWhileBlocksAreWrittenAlwaysBeginsAgainFromTheStart)
{
    // 1000 Hz: the buffer holds 60,000 frames, and a capture fills it in 15 blocks of 4096.
    tg::CaptureBuffer capture;
    capture.prepare (1000.0, 1);
    const int block = 4096;
    const std::uint64_t capacity = capture.getCapacity();
    ASSERT_EQ (capacity, 60000u);
    const std::vector<float> input ((size_t) block, 0.25f);
    // Writes one 4096-frame block on each pass, concurrently with the restarts made on this
    // thread.
    BlockRunner audio ([&] {
        const float* channels[] = { input.data() };
        capture.write (channels, 1, block);
    });

    int lost = 0;
    for (int round = 0; round < 500; ++round)
    {
        const long before = audio.finishedBlocks();
        capture.start();
        audio.waitBlocks (2);
        const bool capturing = capture.isCapturing();
        const auto written = capture.getWritePosition();
        // Blocks that may have written since the restart: those finished since, and the one under way.
        const auto reach = (std::uint64_t) (audio.finishedBlocks() - before + 1) * block;
        // A restart was lost if more was written than the blocks since the restart could hold, or
        // if the capture stopped before those blocks could have filled it.
        if (written > reach || (! capturing && reach < capacity))
            ++lost;
        // The capture grows for a while, so that the next restart lands in a different block of
        // it each time, the one that fills the buffer included.
        audio.waitBlocks (round % 14);
    }
    EXPECT_EQ (lost, 0) << "restarts undone by the block being written";
}
