/*
 * Tests the processor's private output device, through which it plays its loop and one-shot
 * auditions while the host is not calling `processBlock`. `fakeDevices` builds a device type whose
 * log counts created types, opened devices and callbacks, and records the rendered left channel.
 * The tests open the output, wait for callbacks from the device's own thread, then check the log.
 * Host blocks mute the private output, and deleting the processor stops the device.
 */
#include <gtest/gtest.h>
#include "support/FakeAudioDevice.h"
#include "support/ProcessorHarness.h"

#include <chrono>
#include <thread>

using namespace tg::test;

namespace
{
// Every channel is filled with `value`.
juce::AudioBuffer<float> constant (int channels, int length, float value)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, length);
    return b;
}

/** The index of the first sample the callback rendered: the device may play a few buffers of
    silence before the private output joins its manager. */
size_t firstSound (const std::vector<float>& samples)
{
    // Returns `samples.size()` when every sample is zero.
    size_t i = 0;
    while (i < samples.size() && samples[i] == 0.0f)
        ++i;
    return i;
}

/** Waits (up to two seconds) until the device has called back `count` more times. */
bool waitForCallbacks (FakeDeviceLog& log, int count)
{
    // Counts from the callbacks already made, so only new ones are waited for.
    const int target = log.callbacks.load() + count;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    while (log.callbacks.load() < target)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Polls every millisecond instead of blocking on the device.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

// A silent block is enough, because only the host calling the processor again matters here.
void runHostBlock (ThimbleGrooveProcessor& p, int n = 256)
{
    auto buffer = constant (2, n, 0.0f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace

TEST (DirectOut, AMachineWithoutAnOutputDeviceLeavesNothingOpen)
{
    auto log = std::make_shared<FakeDeviceLog>();
    auto p = makeProcessor();
    // The `false` builds a device type with no output device.
    p->setDirectOutDeviceType (fakeDevices (log, false));
    EXPECT_FALSE (p->openDirectOut()) << "the framework's empty answer is no device";
    EXPECT_FALSE (p->isDirectOutOpen());
    // Exactly one device type is still created, even though no device opens.
    EXPECT_EQ (log->typesCreated.load(), 1);
}

TEST (DirectOut, OpeningTwiceOrClosingWhenClosedChangesNothing)
{
    auto log = std::make_shared<FakeDeviceLog>();
    auto p = makeProcessor();
    p->setDirectOutDeviceType (fakeDevices (log));
    p->closeDirectOut();
    EXPECT_FALSE (p->isDirectOutOpen());

    ASSERT_TRUE (p->openDirectOut());
    // A second open reports success without creating another type or opening another device.
    EXPECT_TRUE (p->openDirectOut());
    EXPECT_EQ (log->typesCreated.load(), 1);
    EXPECT_EQ (log->devicesOpened.load(), 1);
    EXPECT_TRUE (log->playing.load());

    p->closeDirectOut();
    p->closeDirectOut();
    EXPECT_FALSE (p->isDirectOutOpen());
    EXPECT_FALSE (log->playing.load());
}

TEST (DirectOut, AsksForTheProcessorsRateAndBlockSize)
{
    auto log = std::make_shared<FakeDeviceLog>();
    auto p = makeProcessor();
    // The device offers 48 kHz and 512 frames first, so the choice of 44.1 kHz and 128 frames
    // below comes from the processor's own settings.
    p->setRateAndBufferSizeDetails (44100.0, 128);   // as the host's wrapper does before preparing
    p->prepareToPlay (44100.0, 128);
    p->setDirectOutDeviceType (fakeDevices (log, true, { 48000.0, 44100.0 }, { 512, 128 }));
    ASSERT_TRUE (p->openDirectOut());
    EXPECT_EQ (log->openedRate.load(), 44100.0);
    EXPECT_EQ (log->openedBufferSize.load(), 128);
    p->closeDirectOut();
}

TEST (DirectOut, AuditionsKeepTheirPitchAtTheDevicesOwnRate)
{
    // Loop sample i holds (i + 1) / 44100; at a 48 kHz device each output sample moves the
    // reading on by 44100 / 48000 source samples.
    auto log = std::make_shared<FakeDeviceLog>();
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> ramp (1, 44100);
    for (int i = 0; i < ramp.getNumSamples(); ++i)
        ramp.setSample (0, i, (float) (i + 1) / 44100.0f);
    p->setLoopSource (std::move (ramp), 44100.0, 0.0);
    p->startLoop (0.0);
    p->setDirectOutDeviceType (fakeDevices (log, true, { 48000.0 }, { 256 }));

    ASSERT_TRUE (p->openDirectOut());
    ASSERT_TRUE (waitForCallbacks (*log, 6));
    p->closeDirectOut();

    const auto left = log->takeLeft();
    const size_t start = firstSound (left);
    ASSERT_GE (left.size(), start + 512);
    EXPECT_NEAR (left[start], 1.0f / 44100.0f, 1e-9f);
    for (size_t i = start + 1; i < start + 512; ++i)
        EXPECT_NEAR (left[i] - left[i - 1], (44100.0f / 48000.0f) / 44100.0f, 1e-6f) << i;
}

TEST (DirectOut, FallsSilentWithinOneBufferOnceTheHostCallsAgain)
{
    auto log = std::make_shared<FakeDeviceLog>();
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 256);
    p->setLoopSource (constant (1, 44100, 0.5f), 44100.0, 0.0);
    p->startLoop (0.0);
    p->setDirectOutDeviceType (fakeDevices (log));

    ASSERT_TRUE (p->openDirectOut());
    ASSERT_TRUE (waitForCallbacks (*log, 3));
    auto left = log->takeLeft();
    // Until the host has called, the device plays the loop's constant 0.5.
    EXPECT_EQ (left.back(), 0.5f) << "no host block yet: the loop plays here";

    runHostBlock (*p);
    // Discards what the device rendered before and during the host block.
    log->takeLeft();
    ASSERT_TRUE (waitForCallbacks (*log, 2));
    left = log->takeLeft();
    ASSERT_GE (left.size(), 256u);
    EXPECT_EQ (juce::FloatVectorOperations::findMaximum (left.data() + left.size() - 256, 256), 0.0f)
        << "the host plays the auditions again; the device buffer is cleared, not left as it was";
    p->closeDirectOut();
}

TEST (DirectOut, AOneShotThatEndsThereStopsPlaying)
{
    auto log = std::make_shared<FakeDeviceLog>();
    auto p = makeProcessor();
    p->prepareToPlay (44100.0, 256);
    p->setShotSource (constant (1, 300, 0.5f), 44100.0);
    p->startShot (0.0);
    p->setDirectOutDeviceType (fakeDevices (log));

    ASSERT_TRUE (p->openDirectOut());
    ASSERT_TRUE (waitForCallbacks (*log, 4));
    // Four callbacks of 256 frames (1024 frames in all) outlast the 300-sample shot, so the
    // preview has ended.
    EXPECT_FALSE (p->isPreviewPlaying());
    p->closeDirectOut();
    const auto left = log->takeLeft();
    const size_t start = firstSound (left);
    ASSERT_GE (left.size(), start + 300);
    // Sample 298 is the shot's last sample and sample 299 is the first past its end.
    EXPECT_EQ (left[start + 298], 0.5f);
    EXPECT_EQ (left[start + 299], 0.0f);
}

TEST (DirectOut, DeletingTheProcessorStopsTheDeviceBeforeItsSourcesGo)
{
    auto log = std::make_shared<FakeDeviceLog>();
    {
        auto p = makeProcessor();
        p->prepareToPlay (44100.0, 256);
        p->setLoopSource (constant (2, 44100, 0.5f), 44100.0, 0.0);
        p->startLoop (0.0);
        p->setDirectOutDeviceType (fakeDevices (log));
        ASSERT_TRUE (p->openDirectOut());
        ASSERT_TRUE (waitForCallbacks (*log, 2));
    }
    EXPECT_FALSE (log->playing.load());
    const int callbacks = log->callbacks.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    // No callback runs after deletion: the count stays the same over 20 ms.
    EXPECT_EQ (log->callbacks.load(), callbacks);
}
