/*
 * Tests for makeNativeState, which builds the property object the page receives about capture,
 * preview and host state, and for reducePeaks, CaptureNumbering and StatusTimer. Field order is
 * compared exactly through propertyNames. Optional fields appear only in certain states: peaks,
 * noAudioInput, noAudioOutput, and previewPosSec with previewPosAt. StatusTimer ties the parts
 * together: each tick feeds the processor's capture state to the numbering and sends a
 * "tgFromNative" event only when the state says something new. pushNativeState sends the state
 * whether or not it changed.
 */
#include <gtest/gtest.h>
#include "support/ProcessorHarness.h"
#include "support/RecordingSink.h"
#include "editor/NativeState.h"

#include <chrono>
#include <limits>

using namespace tg;
using namespace tg::test;

namespace
{
// Gives n strictly rising values (0.0001, 0.0002, ...), so the largest entry of any span is its
// last one.
std::vector<float> ascending (std::size_t n)
{
    std::vector<float> v (n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = (float) (i + 1) / 10000.0f;
    return v;
}
} // namespace

TEST (NativeState, FieldsComeInWireOrderWithPeaksOnlyWhileCapturing)
{
    auto p = makeProcessor();
    // At 8000 Hz a whole number of frames gives an exact seconds value to compare.
    p->prepareToPlay (8000.0, 256);

    const juce::StringArray base { "capturing", "seconds", "hostBpm", "captureId", "previewPlaying",
                                   "previewArmed", "hostPlaying", "version" };
    // The captureId passed in is echoed back unchanged.
    auto idle = makeNativeState (*p, 7);
    EXPECT_EQ (propertyNames (idle), base);
    EXPECT_EQ ((int) idle["captureId"], 7);
    EXPECT_EQ (idle["version"].toString(), "0.1.43");
    // Types are checked as well as values, since the page receives these as JSON types.
    EXPECT_TRUE (idle["capturing"].isBool());
    EXPECT_TRUE (idle["seconds"].isDouble());
    EXPECT_TRUE (idle["hostBpm"].isDouble());
    EXPECT_TRUE (idle["captureId"].isInt());

    p->startCapture();
    // 2048 frames of a constant 0.5 on the left and -0.5 on the right. Both peaks read 0.5, so an
    // entry holds the magnitude. By the comment below, each entry spans 1024 frames at this rate.
    runConstantBlock (*p, 2048, { 0.5f, -0.5f });
    auto capturing = makeNativeState (*p, 0);
    auto withPeaks = base;
    withPeaks.add ("peaks");
    EXPECT_EQ (propertyNames (capturing), withPeaks);
    EXPECT_TRUE ((bool) capturing["capturing"]);
    // 2048 / 8000 = 0.256 s.
    EXPECT_DOUBLE_EQ ((double) capturing["seconds"], 2048.0 / 8000.0);
    // 2048 frames fill entries 0 and 1; entry 2 is the one being written next.
    ASSERT_EQ (capturing["peaks"].size(), 3);
    EXPECT_EQ ((double) capturing["peaks"][0], 0.5);
    EXPECT_EQ ((double) capturing["peaks"][1], 0.5);
    EXPECT_EQ ((double) capturing["peaks"][2], 0.0);

    p->stopCapture();
    // Peaks go away as soon as capturing stops.
    EXPECT_FALSE (makeNativeState (*p, 0).hasProperty ("peaks"));
}

TEST (NativeState, SaysSoWhenNoAudioInputCanReachACapture)
{
    auto p = makeProcessor();
    p->prepareToPlay (8000.0, 256);
    p->startCapture();

    // The third argument says whether audio input is available; false adds noAudioInput, which
    // comes before peaks in the order.
    auto without = makeNativeState (*p, 0, false);
    EXPECT_EQ (propertyNames (without), (juce::StringArray { "capturing", "seconds", "hostBpm", "captureId", "previewPlaying",
                                                             "previewArmed", "hostPlaying", "version", "noAudioInput", "peaks" }));
    EXPECT_TRUE ((bool) without["noAudioInput"]);
    EXPECT_FALSE (makeNativeState (*p, 0, true).hasProperty ("noAudioInput"));
    // Outside the standalone the host's track is the input: it is always there.
    EXPECT_TRUE (audioInputAvailable());
}

TEST (NativeState, SaysSoWhenNothingItPlaysCanBeHeard)
{
    auto p = makeProcessor();
    p->prepareToPlay (8000.0, 256);

    // The fourth argument is the output's availability; false adds noAudioOutput at the end.
    auto silent = makeNativeState (*p, 0, true, false);
    EXPECT_EQ (propertyNames (silent), (juce::StringArray { "capturing", "seconds", "hostBpm", "captureId", "previewPlaying",
                                                            "previewArmed", "hostPlaying", "version", "noAudioOutput" }));
    EXPECT_TRUE ((bool) silent["noAudioOutput"]);
    EXPECT_FALSE (makeNativeState (*p, 0, true, true).hasProperty ("noAudioOutput"));
    // Outside the standalone the host owns the output.
    EXPECT_TRUE (audioOutputAvailable());
}

TEST (NativeState, ReportsAuditionAndHostState)
{
    auto p = makeProcessor();
    FakePlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (123.5);
    info.setIsPlaying (true);
    info.setPpqPosition (1.0);
    head.position = info;
    p->setPlayHead (&head);
    // One block lets the processor read the play head's tempo and playing state.
    runConstantBlock (*p, 64, { 0.0f, 0.0f });
    // An armed loop counts as previewArmed but not yet as previewPlaying; a started shot does
    // count as playing.
    p->armLoop (0.0);

    auto state = makeNativeState (*p, 0);
    EXPECT_EQ ((double) state["hostBpm"], 123.5);
    EXPECT_TRUE ((bool) state["hostPlaying"]);
    EXPECT_TRUE ((bool) state["previewArmed"]);
    EXPECT_FALSE ((bool) state["previewPlaying"]);

    p->stopPreview();
    p->startShot (0.0);
    EXPECT_TRUE ((bool) makeNativeState (*p, 0)["previewPlaying"]);
    // The processor holds a pointer to the local head, so it is cleared before the head goes out
    // of scope.
    p->setPlayHead (nullptr);
}

TEST (NativeState, SaysWhereThePlayingLoopStandsOnlyWhileItPlays)
{
    auto p = makeProcessor();
    p->prepareToPlay (8000.0, 256);
    // A one-second silent loop at 8000 Hz.
    juce::AudioBuffer<float> loop (1, 8000);
    loop.clear();
    p->setLoopSource (std::move (loop), 8000.0, 0.0);
    EXPECT_FALSE (makeNativeState (*p, 0).hasProperty ("previewPosSec"));

    p->startLoop (0.25);
    const auto wallMs = [] { return std::chrono::duration<double, std::milli> (std::chrono::system_clock::now().time_since_epoch()).count(); };
    const double before = juce::Time::getMillisecondCounterHiRes();
    // 800 frames at 8000 Hz is the 0.1 s block mentioned below.
    runConstantBlock (*p, 800, { 0.0f, 0.0f });
    const double wallBefore = wallMs();
    auto playing = makeNativeState (*p, 0);
    const double wallAfter = wallMs();
    const double took = (juce::Time::getMillisecondCounterHiRes() - before) / 1000.0;
    EXPECT_EQ (propertyNames (playing), (juce::StringArray { "capturing", "seconds", "hostBpm", "captureId", "previewPlaying",
                                                             "previewArmed", "previewPosSec", "previewPosAt", "hostPlaying", "version" }));
    // The moment it stood there, on the wall clock the page's clock counts from.
    EXPECT_GE ((double) playing["previewPosAt"], wallBefore);
    EXPECT_LE ((double) playing["previewPosAt"], wallAfter);
    // The block of 0.1 s began at 0.25 s: the loop stands as far past that as time went by since,
    // not at the block's end (which would be 0.35 s however little time had passed).
    const double at = (double) playing["previewPosSec"];
    EXPECT_GE (at, 0.25);
    EXPECT_LE (at, 0.25 + took);

    p->stopPreview();
    p->startShot (0.0);
    // A playing shot gives no position; only a playing loop does.
    EXPECT_FALSE (makeNativeState (*p, 0).hasProperty ("previewPosSec"));
}

// A tempo that is NaN or infinite reaches the page as 0.0, and an ordinary tempo passes through
// unchanged. The state goes through JSON text and back, as the page would see it, and the check
// accepts either number type after parsing.
TEST (NativeState, AHostTempoThatIsNoNumberReachesThePageAsUnknown)
{
    const struct { const char* what; double bpm; double sent; } cases[] = {
        { "not a number", std::numeric_limits<double>::quiet_NaN(), 0.0 },
        { "infinite", std::numeric_limits<double>::infinity(), 0.0 },
        { "infinitely negative", -std::numeric_limits<double>::infinity(), 0.0 },
        { "an ordinary tempo", 97.25, 97.25 },
    };
    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        FakePlayHead head;
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (c.bpm);
        head.position = info;
        p->setPlayHead (&head);
        runConstantBlock (*p, 64, { 0.0f, 0.0f });
        p->setPlayHead (nullptr);

        // What the page receives is the state as JSON text.
        const auto text = juce::JSON::toString (makeNativeState (*p, 0), true);
        const auto parsed = juce::JSON::parse (text);
        EXPECT_TRUE (parsed["hostBpm"].isDouble() || parsed["hostBpm"].isInt()) << c.what << ": " << text;
        EXPECT_EQ ((double) parsed["hostBpm"], c.sent) << c.what;
    }
}

// Up to 160 entries come back one for one; beyond that there are exactly 160 values. Value j
// covers entries from j*n/v up to, but not including, max(start + 1, (j + 1)*n/v). For n = 300
// that gives span 0 as [0, 1) and span 1 as [1, 3), so no span exceeds ceil(300/160) = 2. For n =
// 0 the loop never runs, and max(v, 1) keeps the bound from dividing by zero.
TEST (PeakReduction, AtMost160ValuesEachTheLargestOfItsSpan)
{
    struct Case { std::size_t entries; std::size_t values; };
    const Case cases[] = { { 0, 0 }, { 1, 1 }, { 100, 100 }, { 160, 160 }, { 161, 160 }, { 300, 160 }, { 2814, 160 } };
    for (const auto& c : cases)
    {
        // Rising entries: each value is the last entry of its span; falling: the first.
        auto up = ascending (c.entries);
        // Reversing the values puts each span's largest entry at its start, so the two checks show
        // that a value is its span's maximum wherever that entry lies.
        auto down = up;
        std::reverse (down.begin(), down.end());
        const auto fromUp = reducePeaks (up);
        const auto fromDown = reducePeaks (down);
        ASSERT_EQ (fromUp.size(), c.values) << c.entries;
        ASSERT_EQ (fromDown.size(), c.values) << c.entries;
        for (std::size_t j = 0; j < c.values; ++j)
        {
            const std::size_t start = j * c.entries / c.values;
            const std::size_t end = std::max (start + 1, (j + 1) * c.entries / c.values);
            EXPECT_EQ (fromUp[j], (double) up[end - 1]) << c.entries << " value " << j;
            EXPECT_EQ (fromDown[j], (double) down[start]) << c.entries << " value " << j;
            EXPECT_LE (end - start, (c.entries + c.values - 1) / std::max<std::size_t> (c.values, 1)) << c.entries;
        }
        if (c.values > 0)
        {
            // The spans cover every entry: the largest entry always shows.
            EXPECT_EQ (fromUp.back(), (double) up.back()) << c.entries;
            EXPECT_EQ (fromDown.front(), (double) down.front()) << c.entries;
        }
    }
}

// Negative entries clamp to 0.0 while the count stays the same.
TEST (PeakReduction, ValuesAreNeverNegative)
{
    const auto values = reducePeaks ({ -0.5f, -0.1f, -1.0f });
    ASSERT_EQ (values.size(), 3u);
    for (double v : values)
        EXPECT_EQ (v, 0.0);
}

TEST (CaptureNumbers, AFinishedCaptureWithAudioGetsTheNextNumber)
{
    // One observe call: its inputs and the captureId expected after it.
    struct Tick { bool capturing; double seconds; int captureId; };
    struct Case { const char* name; std::vector<Tick> ticks; };
    // The id goes up only when capturing turns false after some audio was recorded. A stop with
    // zero seconds, or seconds that were already there while not capturing, leaves it alone. A
    // capture already running at the first observation counts once it stops.
    const Case cases[] = {
        { "capture with audio", { { false, 0, 0 }, { true, 0.5, 0 }, { true, 1.0, 0 }, { false, 1.0, 1 }, { false, 1.0, 1 } } },
        { "started and stopped before any audio", { { true, 0.0, 0 }, { false, 0.0, 0 }, { false, 0.0, 0 } } },
        { "two captures", { { true, 1, 0 }, { false, 1, 1 }, { true, 0.1, 1 }, { false, 2, 2 } } },
        { "already running when the editor opened", { { true, 30, 0 }, { false, 31, 1 } } },
        { "audio left from an earlier capture is not renumbered", { { false, 5, 0 }, { false, 5, 0 } } },
    };
    for (const auto& c : cases)
    {
        CaptureNumbering numbering;
        int tick = 0;
        for (const auto& t : c.ticks)
        {
            numbering.observe (t.capturing, t.seconds);
            EXPECT_EQ (numbering.captureId, t.captureId) << c.name << " tick " << tick++;
        }
    }
}

// Five ticks give three events: the first state, the capture having grown, and the capture ended
// and numbered. The event after the stop already carries id 1, so numbering runs before the state
// is built. onTick runs on every tick, including the ones that send nothing.
TEST (StatusTimer, EachTickNumbersCapturesThenPushesAStateThatSaysSomethingNew)
{
    auto p = makeProcessor();
    p->prepareToPlay (8000.0, 256);
    RecordingSink sink;
    StatusTimer status (*p, sink);
    int extraWork = 0;
    status.onTick = [&] { ++extraWork; };

    p->startCapture();
    status.tick();
    runConstantBlock (*p, 256, { 0.1f, 0.1f });
    status.tick(); // the capture grew
    p->stopCapture();
    status.tick(); // it ended and got its number
    status.tick(); // nothing new
    status.tick();

    ASSERT_EQ (sink.ids(), (juce::StringArray { "tgFromNative", "tgFromNative", "tgFromNative" }));
    EXPECT_TRUE ((bool) sink.events[0].payload["capturing"]);
    EXPECT_GT ((double) sink.events[1].payload["seconds"], (double) sink.events[0].payload["seconds"]);
    EXPECT_EQ ((int) sink.events[1].payload["captureId"], 0);
    EXPECT_FALSE ((bool) sink.events[2].payload["capturing"]);
    EXPECT_EQ ((int) sink.events[2].payload["captureId"], 1);
    EXPECT_EQ (status.getCaptureId(), 1);
    EXPECT_EQ (extraWork, 5);
}

// pushNativeState sends the current state even when it is unchanged, and the tick after it still
// sends nothing new. Starting a capture changes the state, so that tick sends one event.
TEST (StatusTimer, AStateGoesAgainOnlyAsTheAnswerToReadyUntilItChanges)
{
    struct Step { const char* what; bool sent; };
    const Step steps[] {
        { "tick", true },   // the first state the page gets
        { "tick", false },
        { "ready", true },  // a page that has just loaded asks
        { "tick", false },
        { "ready", true },
        { "capture", true }, // the state changes
        { "tick", false },
    };
    auto p = makeProcessor();
    p->prepareToPlay (8000.0, 256);
    RecordingSink sink;
    StatusTimer status (*p, sink);
    int i = 0;
    for (const auto& step : steps)
    {
        const auto before = sink.events.size();
        if (juce::String (step.what) == "ready")
        {
            status.pushNativeState();
        }
        else
        {
            if (juce::String (step.what) == "capture")
                p->startCapture();
            status.tick();
        }
        EXPECT_EQ (sink.events.size() - before, step.sent ? 1u : 0u) << "step " << i << " (" << step.what << ")";
        ++i;
    }
}
