/*
 * Drives the processor through the test harness. It checks which bus layouts it accepts and its
 * default buses, then what it reports under each wrapper and its single fixed program. It also
 * checks how prepareToPlay sets the time since the last block and sizes and resets the capture
 * buffer. Every test builds its own processors with makeProcessor, so no state carries from one
 * test to the next.
 */
#include <gtest/gtest.h>
#include "support/ProcessorHarness.h"

using namespace tg::test;
using juce::AudioChannelSet;
using juce::AudioProcessor;

namespace
{
struct LayoutCase
{
    const char* name;
    AudioChannelSet in, out;
    bool accepted;
};

// A disabled set adds no bus at all rather than a disabled bus, so "both disabled" hands the
// processor an empty layout.
AudioProcessor::BusesLayout layoutOf (const LayoutCase& c)
{
    AudioProcessor::BusesLayout layout;
    if (! c.in.isDisabled())  layout.inputBuses.add (c.in);
    if (! c.out.isDisabled()) layout.outputBuses.add (c.out);
    return layout;
}
} // namespace

TEST (BusLayouts, OnlyMatchingMonoOrStereoIsAccepted)
{
    const LayoutCase cases[] = {
        { "mono to mono", AudioChannelSet::mono(), AudioChannelSet::mono(), true },
        { "stereo to stereo", AudioChannelSet::stereo(), AudioChannelSet::stereo(), true },
        { "mono to stereo", AudioChannelSet::mono(), AudioChannelSet::stereo(), false },
        { "stereo to mono", AudioChannelSet::stereo(), AudioChannelSet::mono(), false },
        { "both disabled", AudioChannelSet::disabled(), AudioChannelSet::disabled(), false },
        { "5.1 to 5.1", AudioChannelSet::create5point1(), AudioChannelSet::create5point1(), false },
        { "quad to quad", AudioChannelSet::quadraphonic(), AudioChannelSet::quadraphonic(), false },
        { "no input, stereo out", AudioChannelSet::disabled(), AudioChannelSet::stereo(), false },
        { "stereo in, no output", AudioChannelSet::stereo(), AudioChannelSet::disabled(), false },
    };
    // One processor serves every case because checkBusesLayoutSupported only answers whether a
    // layout is supported.
    auto p = makeProcessor();
    for (const auto& c : cases)
        EXPECT_EQ (p->checkBusesLayoutSupported (layoutOf (c)), c.accepted) << c.name;
}

TEST (BusLayouts, DefaultBusesAreStereoInputAndOutput)
{
    auto p = makeProcessor();
    ASSERT_EQ (p->getBusCount (true), 1);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p->getMainBusNumOutputChannels(), 2);
}

TEST (BusLayouts, RefusedLayoutLeavesTheProcessorUsable)
{
    auto p = makeProcessor();
    AudioProcessor::BusesLayout surround;
    surround.inputBuses.add (AudioChannelSet::create7point1());
    surround.outputBuses.add (AudioChannelSet::create7point1());
    // After the refusal the default stereo layout must still stand, and a prepared block must
    // still run on it.
    EXPECT_FALSE (p->setBusesLayout (surround));
    EXPECT_EQ (p->getMainBusNumInputChannels(), 2);
    p->prepareToPlay (48000.0, 512);
    runConstantBlock (*p, 512, { 0.1f, 0.1f });
}

TEST (Identity, EveryDeliverableAcceptsMidiAndNamesItself)
{
    const Wrapper wrappers[] = { AudioProcessor::wrapperType_Standalone, AudioProcessor::wrapperType_VST3, AudioProcessor::wrapperType_AAX };
    for (auto w : wrappers)
    {
        auto p = makeProcessor (w);
        EXPECT_EQ (p->wrapperType, w);
        EXPECT_TRUE (p->acceptsMidi()) << "wrapper " << (int) w;
        EXPECT_FALSE (p->producesMidi());
        EXPECT_FALSE (p->isMidiEffect());
        EXPECT_TRUE (p->hasEditor());
        EXPECT_EQ (p->getName(), "Thimble Groove");
        EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
        EXPECT_EQ (p->getParameters().size(), 0);
    }
    // The AudioUnit wrapper is the one that reports no MIDI input; the three above all accept it.
    EXPECT_FALSE (makeProcessor (AudioProcessor::wrapperType_AudioUnit)->acceptsMidi());
}

TEST (Programs, OneUnnamedProgramThatCannotBeChanged)
{
    auto p = makeProcessor();
    EXPECT_EQ (p->getNumPrograms(), 1);
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_TRUE (p->getProgramName (0).isEmpty());
    // Index 3 is out of range for a one-program processor. Neither the switch nor the rename may
    // change anything.
    p->setCurrentProgram (3);
    p->changeProgramName (0, "Renamed");
    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_TRUE (p->getProgramName (0).isEmpty());
}

TEST (Lifecycle, NoBlockYetMeansLongSinceLastBlock)
{
    auto p = makeProcessor();
    // Before any block, the elapsed time must read above 400 ms, the limit the position tests pass
    // to positionNow. One block brings it under that limit and keeps it non-negative.
    EXPECT_GT (p->getMsSinceLastBlock(), 400.0);
    p->prepareToPlay (44100.0, 256);
    runConstantBlock (*p, 256, { 0.0f, 0.0f });
    EXPECT_LT (p->getMsSinceLastBlock(), 400.0);
    EXPECT_GE (p->getMsSinceLastBlock(), 0.0);
}

TEST (Lifecycle, PrepareSizesTheCaptureForSixtySeconds)
{
    struct Case { double rate; bool stereoInput; std::uint64_t capacity; int channels; std::size_t peakEntries; };
    // Capacity is sixty seconds of frames: 48000 × 60 = 2,880,000 and 44100 × 60 = 2,646,000. Each
    // expected peak count is the capacity over 1024, rounded up, plus one: 2812.5 becomes 2813,
    // plus one is 2814. With no input channels the capture still has one channel.
    const Case cases[] = {
        { 48000.0, true, 2'880'000, 2, 2'814 },
        { 44100.0, true, 2'646'000, 2, 2'585 },
        { 48000.0, false, 2'880'000, 1, 2'814 },
    };
    for (const auto& c : cases)
    {
        // Some hosts force a layout without asking; this one ends up with no input channels.
        struct AnyLayoutProcessor : ThimbleGrooveProcessor
        {
            // Accepting any layout lets the input bus be disabled, which the default processor
            // refuses, as the first layout test shows.
            bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
        };
        std::unique_ptr<ThimbleGrooveProcessor> p = c.stereoInput ? makeProcessor() : std::make_unique<AnyLayoutProcessor>();
        if (! c.stereoInput)
        {
            // Disabling the bus goes through the layout check above, so it only succeeds on this
            // subclass.
            ASSERT_TRUE (p->getBus (true, 0)->enable (false));
            ASSERT_EQ (p->getTotalNumInputChannels(), 0);
        }
        p->prepareToPlay (c.rate, 512);
        const auto& capture = p->getCaptureBuffer();
        EXPECT_EQ (capture.getCapacity(), c.capacity) << c.rate;
        EXPECT_EQ (capture.getNumChannels(), c.channels) << c.rate;
        EXPECT_EQ (p->getProcessorSampleRate(), c.rate);
        EXPECT_FALSE (p->isCapturing());
        EXPECT_EQ (capture.getWritePosition(), 0u);
        EXPECT_EQ (capture.getNumPeakEntries(), c.peakEntries) << c.rate;
    }
}

TEST (Lifecycle, SecondPrepareEndsAndEmptiesARunningCapture)
{
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 512);
    p->startCapture();
    runConstantBlock (*p, 512, { 0.3f, 0.3f });
    ASSERT_TRUE (p->isCapturing());
    // A second prepare while capturing must stop the capture and drop what it held.
    // getCapturedAudio then returns false and leaves rate alone, which is why rate starts at -1 as
    // a marker.
    p->prepareToPlay (44100.0, 512);
    EXPECT_FALSE (p->isCapturing());
    EXPECT_EQ (p->getCapturedSeconds(), 0.0);
    std::vector<std::vector<float>> audio;
    double rate = -1.0;
    EXPECT_FALSE (p->getCapturedAudio (audio, rate));
    EXPECT_EQ (rate, -1.0);
}
