#include <gtest/gtest.h>
#include "support/FakeAudioDevice.h"
#include "support/ProcessorHarness.h"
#include "editor/DirectOutRule.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace tg;
using namespace tg::test;

namespace
{
juce::AudioBuffer<float> constant (int channels, int length, float value)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, length);
    return b;
}

juce::AudioBuffer<float> runHostBlock (ThimbleGrooveProcessor& p, int n = 256)
{
    auto buffer = constant (2, n, 0.0f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    return buffer;
}

/** A processor that has never been called by its host (so it counts as idle), with a loop playing. */
std::unique_ptr<ThimbleGrooveProcessor> idleWithLoop (Wrapper wrapper, std::shared_ptr<FakeDeviceLog> log, bool withDevice = true)
{
    auto p = makeProcessor (wrapper);
    p->prepareToPlay (44100.0, 256);
    p->setLoopSource (constant (1, 44100, 0.5f), 44100.0, 0.0);
    p->startLoop (0.0);
    p->setDirectOutDeviceType (fakeDevices (log, withDevice));
    return p;
}
} // namespace

TEST (DirectOutRule, OnlyAVst3HostThatStoppedCallingOpensThePrivateOutput)
{
    struct Case { const char* name; Wrapper wrapper; bool opens; };
    const Case cases[] = {
        { "VST3", juce::AudioProcessor::wrapperType_VST3, true },
        { "standalone", juce::AudioProcessor::wrapperType_Standalone, false },
        { "AAX", juce::AudioProcessor::wrapperType_AAX, false },
    };
    for (const auto& c : cases)
    {
        auto log = std::make_shared<FakeDeviceLog>();
        auto p = idleWithLoop (c.wrapper, log);
        DirectOutRule rule (*p);
        rule.tick();
        EXPECT_EQ (p->isDirectOutOpen(), c.opens) << c.name;
        EXPECT_EQ (log->typesCreated.load(), c.opens ? 1 : 0) << c.name;
        p->closeDirectOut();
    }
}

TEST (DirectOutRule, NothingOpensWhileNoAuditionPlaysOrWhileTheHostCalls)
{
    auto log = std::make_shared<FakeDeviceLog>();
    auto p = idleWithLoop (juce::AudioProcessor::wrapperType_VST3, log);
    DirectOutRule rule (*p);

    p->stopPreview();
    rule.tick();
    EXPECT_FALSE (p->isDirectOutOpen()) << "idle, but nothing to hear";

    p->startLoop (0.0);
    runHostBlock (*p);
    rule.tick();
    EXPECT_FALSE (p->isDirectOutOpen()) << "the host plays the loop itself";
    EXPECT_EQ (log->typesCreated.load(), 0);
}

TEST (DirectOutRule, AFailedOpenIsRetriedAfterGrowingPausesNotOnEveryTick)
{
    auto log = std::make_shared<FakeDeviceLog>();
    auto p = idleWithLoop (juce::AudioProcessor::wrapperType_VST3, log, false);
    double now = 0.0;
    DirectOutRule rule (*p, [&] { return now; });

    // 130 seconds of ticks every 100 ms: the pause doubles from 0.5 s and stops growing at 16 s.
    std::vector<double> attempts;
    for (int tick = 0; tick < 1300; ++tick, now += 100.0)
    {
        const int before = log->typesCreated.load();
        rule.tick();
        if (log->typesCreated.load() > before)
            attempts.push_back (now / 1000.0);
    }
    EXPECT_EQ (attempts, (std::vector<double> { 0.0, 0.5, 1.5, 3.5, 7.5, 15.5, 31.5, 47.5, 63.5, 79.5, 95.5, 111.5, 127.5 }));
    EXPECT_FALSE (p->isDirectOutOpen());
    EXPECT_EQ (rule.getFailedAttempts(), 13);
}

TEST (DirectOutRule, ALoopSoundsThereWhileTheHostIdlesThenTheOutputClosesWhenItCallsAgain)
{
    auto log = std::make_shared<FakeDeviceLog>();
    auto p = idleWithLoop (juce::AudioProcessor::wrapperType_VST3, log);
    DirectOutRule rule (*p);
    const auto tickFor = [&] (int ms) {
        for (int t = 0; t < ms; t += 100)
        {
            rule.tick();
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    };

    // The host plays, then stops calling: within 400 to 500 ms of its last block the rule opens.
    EXPECT_EQ (runHostBlock (*p).getSample (0, 10), 0.5f);
    double idleAtOpen = 0.0;
    for (int t = 0; t < 20 && ! p->isDirectOutOpen(); ++t)
    {
        rule.tick();
        if (p->isDirectOutOpen())
            idleAtOpen = p->getMsSinceLastBlock();
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    ASSERT_TRUE (p->isDirectOutOpen());
    EXPECT_GT (idleAtOpen, 400.0);

    // 500 ms of idle host: the loop keeps sounding on the private output and moves on.
    const double positionAtOpen = p->getLoopPositionSeconds();
    log->takeLeft();
    tickFor (500);
    EXPECT_TRUE (p->isDirectOutOpen());
    const auto left = log->takeLeft();
    ASSERT_GE (left.size(), 256u * 20) << "buffer after buffer (fewer than real time on a busy machine)";
    EXPECT_EQ (left.back(), 0.5f);
    EXPECT_GT (std::count (left.begin(), left.end(), 0.5f), (long) left.size() * 9 / 10);
    EXPECT_GT (p->getLoopPositionSeconds(), positionAtOpen);

    // An armed loop waits for the host's bar line; the private output never starts it.
    p->stopPreview();
    p->armLoop (0.0);
    std::this_thread::sleep_for (std::chrono::milliseconds (20));   // a buffer that was under way ends
    log->takeLeft();
    tickFor (300);
    EXPECT_TRUE (p->isPreviewArmed());
    EXPECT_FALSE (p->isPreviewPlaying());
    const auto silent = log->takeLeft();
    ASSERT_FALSE (silent.empty());
    EXPECT_EQ (juce::FloatVectorOperations::findMaximum (silent.data(), (int) silent.size()), 0.0f);

    // The host calls again (stopped, so the armed loop starts at once there) and the next tick closes.
    EXPECT_EQ (runHostBlock (*p).getSample (0, 10), 0.5f);
    EXPECT_TRUE (p->isPreviewPlaying());
    rule.tick();
    EXPECT_FALSE (p->isDirectOutOpen());
    EXPECT_FALSE (log->playing.load());
}
