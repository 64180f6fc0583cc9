/*
 * Tests a stretch service that takes a request id, a base64 WAV and a ratio, and expects bad
 * requests to be refused through the deliver callback before request returns, while good ones are
 * stretched on worker threads whose answers come back through the post callback. PostedCalls
 * stands in for the message thread: workers queue calls under its lock and the test drains them
 * with run, so answers reach Answers only when the test allows it. wavBase64 forges 16-bit PCM
 * files field by field, and framesOf decodes an answer so its length, channels and rate can be
 * checked. The cases cover exact lengths, the float answer format, refusals, size caps,
 * destruction mid-job, the framework's async path, a late decode failure and headers far into a
 * file.
 */
#include <gtest/gtest.h>
#include "editor/StretchService.h"
#include "editor/WavCodec.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "support/MessageLoop.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// Stands in for the message thread: answers posted by the workers wait here until the test
// runs them on its own thread.
struct PostedCalls
{
    // Guards the queue: workers push from their own threads while run pops on the test thread.
    std::mutex lock;
    std::condition_variable arrived;
    // Calls in the order they were posted; run takes them from the front.
    std::deque<std::function<void()>> calls;

    // The lambda captures this, so the PostedCalls must outlive the service and any worker that
    // may still post; each test declares it before the service.
    tg::StretchService::Post poster()
    {
        return [this] (std::function<void()> call)
        {
            {
                std::lock_guard<std::mutex> g (lock);
                calls.push_back (std::move (call));
            }
            // Notified after the lock is released, so the woken waiter does not block again on it.
            arrived.notify_all();
        };
    }

    // Runs posted calls until `count` have run or the time is up; returns how many ran.
    int run (int count, std::chrono::milliseconds limit = 20s)
    {
        int ran = 0;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (ran < count)
        {
            std::function<void()> call;
            {
                std::unique_lock<std::mutex> g (lock);
                // With a predicate, wait_until returns false only when the deadline passes with
                // the queue still empty; the loop then stops short and the returned count shows
                // how many answers came.
                if (! arrived.wait_until (g, deadline, [this] { return ! calls.empty(); }))
                    break;
                call = std::move (calls.front());
                calls.pop_front();
            }
            // Run outside the lock, so a call that posts again, or a worker posting meanwhile,
            // cannot deadlock on the mutex.
            call();
            ++ran;
        }
        return ran;
    }
};

// Collects delivered answers in arrival order; sink captures this, so it must outlive the service.
struct Answers
{
    std::vector<tg::StretchAnswer> list;
    tg::StretchService::Deliver sink()
    {
        return [this] (const tg::StretchAnswer& a) { list.push_back (a); };
    }
};

// A 16-bit PCM WAV written byte by byte, so that any header value can be forged.
juce::String wavBase64 (std::uint32_t rate, int channels, int frames)
{
    std::vector<std::uint8_t> file;
    // Two bytes per 16-bit sample: 44100 stereo frames give 176400 bytes.
    const auto dataBytes = (std::uint32_t) (frames * channels * 2);
    tg::appendTag (file, "RIFF");
    // The RIFF size counts everything after this field: the 4-byte WAVE tag, the 24-byte fmt chunk
    // and the 8-byte data header, 36 in all, plus the samples.
    tg::appendLE32 (file, 36 + dataBytes);
    tg::appendTag (file, "WAVE");
    tg::appendTag (file, "fmt ");
    tg::appendLE32 (file, 16);
    // Format code 1, integer PCM, in a plain 16-byte fmt body.
    tg::appendLE16 (file, 1);
    tg::appendLE16 (file, (std::uint16_t) channels);
    tg::appendLE32 (file, rate);
    // Byte rate is rate times bytes per frame: 44100 stereo gives 176400.
    tg::appendLE32 (file, rate * (std::uint32_t) channels * 2);
    tg::appendLE16 (file, (std::uint16_t) (channels * 2));
    tg::appendLE16 (file, 16);
    tg::appendTag (file, "data");
    tg::appendLE32 (file, dataBytes);
    // Samples are interleaved: every channel of a frame before the next frame.
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
        {
            // A decaying 200 Hz tone every half second: enough for the stretcher to work on.
            const double t = std::fmod ((double) f / rate, 0.5);
            // t restarts every half second, so each ping has decayed by exp(-4), under 2% of its
            // start, before the next one begins.
            const auto v = (std::int16_t) (12000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 200.0 * t) * std::exp (-t * 8.0));
            // The cast to unsigned keeps the two's-complement bits of a negative sample for the
            // little-endian write.
            tg::appendLE16 (file, (std::uint16_t) v);
        }
    return juce::Base64::toBase64 (file.data(), file.size());
}

// Returns -1 when the answer does not decode, so a refused or broken answer fails a length check
// instead of passing as zero frames; channels and rate are filled only when asked for.
int framesOf (const juce::String& base64, int* channels = nullptr, double* rate = nullptr)
{
    juce::AudioBuffer<float> audio;
    double r = 0.0;
    if (! tg::decodeWavBase64 (base64, audio, r))
        return -1;
    if (channels != nullptr)
        *channels = audio.getNumChannels();
    if (rate != nullptr)
        *rate = r;
    return audio.getNumSamples();
}
} // namespace

TEST (StretchService, OneSecondAtRatiosTwoHalfAndOneAnswersTheExactLengthsWithTheRequestIds)
{
    struct Case
    {
        const char* reqId;
        double ratio;
        int frames;
    };
    // One second at 44100 divided by the ratio: 22050, 88200 and 44100 frames.
    const Case cases[] = { { "fast", 2.0, 22050 }, { "slow", 0.5, 88200 }, { "same", 1.0, 44100 } };

    PostedCalls posted;
    Answers answers;
    tg::StretchService service (answers.sink(), {}, 2, posted.poster());
    const auto wav = wavBase64 (44100, 2, 44100);
    for (const auto& c : cases)
        EXPECT_TRUE (service.request (c.reqId, wav, c.ratio)) << c.reqId;
    // Nothing is delivered until posted.run executes the workers' posted calls on this thread.
    EXPECT_TRUE (answers.list.empty()) << "accepted requests are answered later, from the workers";

    // Three only if every answer was posted within the default 20 s.
    ASSERT_EQ (posted.run (3), 3);
    ASSERT_EQ (answers.list.size(), 3u);
    for (const auto& c : cases)
    {
        // Two workers may finish in either order, so answers are matched by id rather than by
        // position.
        const auto it = std::find_if (answers.list.begin(), answers.list.end(), [&] (const auto& a) { return a.reqId == c.reqId; });
        ASSERT_NE (it, answers.list.end()) << c.reqId;
        EXPECT_FALSE (it->refused);
        int channels = 0;
        double rate = 0.0;
        EXPECT_EQ (framesOf (it->base64, &channels, &rate), c.frames) << c.reqId;
        EXPECT_EQ (channels, 2);
        EXPECT_EQ (rate, 44100.0);
    }
}

TEST (StretchService, TheAnswerIsAFloatWav)
{
    PostedCalls posted;
    Answers answers;
    tg::StretchService service (answers.sink(), {}, 1, posted.poster());
    ASSERT_TRUE (service.request ("r", wavBase64 (48000, 1, 48000), 1.5));
    ASSERT_EQ (posted.run (1), 1);
    juce::MemoryOutputStream bytes;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (bytes, answers.list.at (0).base64));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (bytes.getData(), bytes.getDataSize(), false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    // 48000 frames at ratio 1.5 give 32000.
    EXPECT_EQ (reader->lengthInSamples, 32000);
}

TEST (StretchService, AbsurdOrForgedRequestsAreRefusedAtOnce)
{
    // Small caps let small files reach them: 44100 stereo 16-bit frames are 176444 bytes, far past
    // 64 KiB once in base64, and 30000 frames at 0.25 ask for 120000, past 100000.
    tg::StretchLimits small;
    small.maxPayloadBytes = 64 * 1024;
    small.maxOutputFrames = 100000;
    // A tenth of a second of mono, well inside every default limit, so each case fails for its one
    // named reason.
    const auto good = wavBase64 (44100, 1, 4410);

    struct Case
    {
        const char* name;
        juce::String reqId, base64;
        double ratio;
        tg::StretchLimits limits;
    };
    const Case cases[] = {
        { "empty id", "", good, 1.5, {} },
        { "ratio zero", "a", good, 0.0, {} },
        { "ratio negative", "a", good, -2.0, {} },
        { "ratio not a number", "a", good, std::nan (""), {} },
        { "ratio infinite", "a", good, HUGE_VAL, {} },
        { "ratio far too slow", "a", good, 0.01, {} },
        { "ratio far too fast", "a", good, 40.0, {} },
        { "not base64", "a", "!!!!", 1.5, {} },
        { "base64 of no WAV", "a", juce::Base64::toBase64 ("hello", 5), 1.5, {} },
        { "WAV without frames", "a", wavBase64 (44100, 1, 0), 1.5, {} },
        { "rate 4 kHz", "a", wavBase64 (4000, 1, 400), 1.5, {} },
        { "rate 400 kHz", "a", wavBase64 (400000, 1, 4000), 1.5, {} },
        { "payload past the cap", "a", wavBase64 (44100, 2, 44100), 1.5, small },
        { "output past the cap", "a", wavBase64 (44100, 1, 30000), 0.25, small },
    };
    for (const auto& c : cases)
    {
        PostedCalls posted;
        Answers answers;
        tg::StretchService service (answers.sink(), c.limits, 2, posted.poster());
        EXPECT_FALSE (service.request (c.reqId, c.base64, c.ratio)) << c.name;
        // A refusal is delivered synchronously, with no posted call to run.
        ASSERT_EQ (answers.list.size(), 1u) << c.name << ": answered before the call returns";
        EXPECT_EQ (answers.list[0].reqId, c.reqId) << c.name;
        EXPECT_TRUE (answers.list[0].refused) << c.name;
        EXPECT_TRUE (answers.list[0].base64.isEmpty()) << c.name;
        // Refusing must happen before any thread is started.
        EXPECT_EQ (service.startedWorkers(), 0) << c.name << ": no worker for a refused request";
    }
}

TEST (StretchService, AResultTooLargeForOneWebViewFrameIsRefusedNotDropped)
{
    tg::StretchLimits limits;
    limits.maxAnswerBytes = 200 * 1024; // about 150 KiB of float audio: 19,000 stereo frames
    PostedCalls posted;
    Answers answers;
    tg::StretchService service (answers.sink(), limits, 1, posted.poster());
    const auto wav = wavBase64 (44100, 2, 44100);

    // At ratio 1.0 the answer holds 44100 stereo float frames, 352800 bytes before base64, far
    // past the 200 KiB cap, so it is refused before any stretch.
    EXPECT_FALSE (service.request ("big", wav, 1.0));
    ASSERT_EQ (answers.list.size(), 1u);
    EXPECT_TRUE (answers.list[0].refused);

    // At 4.0 the answer is 11025 stereo float frames, 88200 bytes, about 118 KB in base64, under
    // the cap.
    EXPECT_TRUE (service.request ("small", wav, 4.0)) << "a quarter of the length fits";
    ASSERT_EQ (posted.run (1), 1);
    // back, because the refusal of "big" is the first answer in the list.
    EXPECT_EQ (framesOf (answers.list.back().base64), 11025);
}

TEST (StretchService, DestroyingTheServiceMidJobStopsItsWorkersAndDropsTheirAnswers)
{
    PostedCalls posted;
    Answers answers;
    // Thirty seconds of mono stretched to four times its length, so the stretches are still
    // running when the service goes out of scope.
    const auto longLoop = wavBase64 (44100, 1, 44100 * 30);
    {
        tg::StretchService service (answers.sink(), {}, 2, posted.poster());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (service.request ("job" + juce::String (i), longLoop, 0.25));
        // Three requests but two workers: the count follows the constructor's third argument.
        EXPECT_EQ (service.startedWorkers(), 2);
        std::this_thread::sleep_for (50ms); // the workers are inside their first stretches
    }
    // Whatever the workers posted before they stopped arrives after the service is gone.
    posted.run (100, 200ms);
    // Even after running what the workers posted, the sink received nothing: calls posted for a
    // destroyed service must not deliver.
    EXPECT_TRUE (answers.list.empty());
}

TEST (StretchService, AnswersReachTheMessageThreadThroughTheFrameworksAsyncCall)
{
    // No poster is given, so the service relies on the framework's async call; the test thread
    // takes the message thread's role and pumps it.
    tg::test::becomeMessageThread();
    Answers answers;
    tg::StretchService service (answers.sink());
    ASSERT_TRUE (service.request ("loop", wavBase64 (44100, 1, 44100), 0.8));
    ASSERT_TRUE (tg::test::pumpUntil ([&] { return ! answers.list.empty(); }, 20000));
    EXPECT_EQ (answers.list[0].reqId, "loop");
    // 44100 frames at ratio 0.8 give 55125.
    EXPECT_EQ (framesOf (answers.list[0].base64), 55125);
}

TEST (StretchService, APayloadWhoseSamplesDoNotDecodeIsRefusedByTheWorker)
{
    PostedCalls posted;
    Answers answers;
    tg::StretchService service (answers.sink(), {}, 1, posted.poster());
    // The headers are sound; a character far into the samples is not base64.
    auto wav = wavBase64 (44100, 1, 44100);
    // Four characters 400 from the end are replaced, keeping the length unchanged while the header
    // characters at the start stay intact.
    wav = wav.substring (0, wav.length() - 400) + "!!!!" + wav.getLastCharacters (396);

    // Only the headers are checked before accepting; the full decode happens on the worker, so its
    // failure comes back as a posted refusal.
    EXPECT_TRUE (service.request ("tail", wav, 1.5)) << "the headers alone decide at once";
    EXPECT_TRUE (answers.list.empty());
    ASSERT_EQ (posted.run (1), 1);
    ASSERT_EQ (answers.list.size(), 1u);
    EXPECT_EQ (answers.list[0].reqId, "tail");
    EXPECT_TRUE (answers.list[0].refused);
}

TEST (StretchService, AFileWithItsHeadersFarInIsStillServed)
{
    // A 100 KB chunk before the format: its headers are not in the first bytes looked at.
    std::vector<std::uint8_t> file;
    tg::appendTag (file, "RIFF");
    tg::appendLE32 (file, 0);
    tg::appendTag (file, "WAVE");
    tg::appendTag (file, "JUNK");
    // A 100000-byte body, even, so no pad byte follows it.
    tg::appendLE32 (file, 100000);
    file.resize (file.size() + 100000, 0);
    juce::MemoryOutputStream plain;
    juce::Base64::convertFromBase64 (plain, wavBase64 (44100, 1, 4410));
    const auto* bytes = static_cast<const std::uint8_t*> (plain.getData());
    // Skipping the normal file's first 12 bytes, its RIFF tag, size and WAVE tag, leaves its
    // chunks to follow the junk.
    file.insert (file.end(), bytes + 12, bytes + plain.getDataSize()); // its "fmt " and "data" chunks
    const auto text = juce::Base64::toBase64 (file.data(), file.size());

    PostedCalls posted;
    Answers answers;
    tg::StretchService service (answers.sink(), {}, 1, posted.poster());
    ASSERT_TRUE (service.request ("far", text, 2.0));
    ASSERT_EQ (posted.run (1), 1);
    // 4410 frames at ratio 2 give 2205.
    EXPECT_EQ (framesOf (answers.list.at (0).base64), 2205);
}
