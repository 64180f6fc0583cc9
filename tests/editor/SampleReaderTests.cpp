/*
 * Tests for SampleReader, which reads a sound file on a pool of threads and answers the page with
 * a tgSampleData event that carries the id and either the file's bytes in base64 or an error: "not
 * found", "unreadable" or "too large". The Reading fixture builds a reader over a RecordingSink, a
 * shared alive flag, Limits, an Opener and a PlaceFinder. A test replaces any of these before
 * calling make(). Answers arrive only while the message loop is pumped, so every test waits with
 * pumpUntil or pumpFor and then looks the answer up by id in the sink's events.
 */
#include <gtest/gtest.h>
#include "editor/SampleReader.h"
#include "editor/web/ResourceRequests.h"
#include "support/MessageLoop.h"
#include "support/RecordingSink.h"
#include "support/StalledMounts.h"
#include "support/TempFolder.h"

#include <atomic>
#include <fcntl.h>
#include <unistd.h>
#include <mutex>
#include <set>
#include <thread>

using namespace tg;
using namespace tg::test;

namespace
{
// Generous: only reached when an answer never comes.
constexpr int answerLimitMs = 15000;

// One tgSampleData event reduced to its fields; arrived stays false when no event with that id has
// been recorded yet.
struct Answer
{
    juce::String base64, error;
    bool arrived = false;
};

// Members are destroyed in reverse order, so reader goes first and never outlives the sink or the
// alive flag it was built with.
struct Reading : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempFolder t { "tg-reads" };
    RecordingSink sink;
    // Shared with the reader; the last test sets it to false so that an answer already on its way
    // is dropped.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    SampleReader::Limits limits;
    // make() hands the current limits, opener and placeOf to a new reader, so a test that changes
    // them must call make() afterwards.
    SampleReader::Opener opener = openRegularFile;
    PlaceFinder placeOf = placeOfPath;
    std::unique_ptr<SampleReader> reader;

    SampleReader& make()
    {
        // The previous reader, if any, is destroyed only after the new one is built, when the
        // assignment replaces it.
        reader = std::make_unique<SampleReader> (sink, alive, limits, opener, placeOf);
        return *reader;
    }

    /** The latest answer with that id. */
    Answer answerFor (const juce::String& id) const
    {
        // Searched newest first, so when one id is read twice the later answer is the one
        // returned.
        for (auto e = sink.events.rbegin(); e != sink.events.rend(); ++e)
            if (e->id == "tgSampleData" && e->payload.getProperty ("id", {}).toString() == id)
                return { e->payload.getProperty ("base64", {}).toString(), e->payload.getProperty ("error", {}).toString(), true };
        return {};
    }

    /** Reads one path and waits for its answer. */
    Answer read (const juce::String& path, const juce::String& id = "s1")
    {
        if (reader == nullptr)
            make();
        // Waits for any new event, not one with this id; with several reads in flight, answerFor
        // may still find nothing.
        const auto before = sink.events.size();
        reader->readSample (id, path);
        // EXPECT rather than ASSERT, so a read that times out returns an Answer with arrived false
        // and the test goes on.
        EXPECT_TRUE (pumpUntil ([&] { return sink.events.size() > before; }, answerLimitMs)) << path;
        return answerFor (id);
    }
};

// The expected answer, taken straight from the file on disk to compare with what the reader sent.
juce::String base64OfFile (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return juce::Base64::toBase64 (m.getData(), m.getSize());
}
} // namespace

TEST_F (Reading, AFileIsAnsweredWholeInBase64WithItsIdFirst)
{
    const auto f = t.file ("Kits/KICK.WAV", 1000);
    make().readSample ("s7", f.getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return ! sink.events.empty(); }, answerLimitMs));
    const auto& e = sink.events.front();
    EXPECT_EQ (e.id, "tgSampleData");
    // A successful answer carries exactly id then base64, with no error property at all.
    EXPECT_EQ (propertyNames (e.payload), juce::StringArray ({ "id", "base64" }));
    EXPECT_EQ (e.payload["id"].toString(), "s7");
    EXPECT_EQ (e.payload["base64"].toString(), base64OfFile (f));
    // A zero-byte file succeeds with empty base64, and an empty id comes back unchanged.
    EXPECT_EQ (read (t.file ("empty.ogg", 0).getFullPathName(), "").base64, "") << "an empty file is an empty answer, its empty id echoed";
}

TEST_F (Reading, PathsThatNameNoSoundFileAreNotFound)
{
    t.file ("notes.txt");
    t.file ("kick");
    t.folder ("Folder.wav");
    t.link ("dangling.wav", "nowhere.wav");
    // Empty and relative paths, names without a sound extension, a folder named like a sound file,
    // a missing file and a dangling link all give the same error. The first test reads KICK.WAV,
    // so an extension in capitals is accepted.
    const juce::String cases[] = {
        "", "kick.wav", "./kick.wav", t["notes.txt"].getFullPathName(), t["kick"].getFullPathName(),
        t["Folder.wav"].getFullPathName(), t["missing.wav"].getFullPathName(), t["dangling.wav"].getFullPathName(),
    };
    for (const auto& path : cases)
    {
        const auto a = read (path);
        EXPECT_EQ (a.error, "not found") << path;
        EXPECT_TRUE (a.base64.isEmpty());
    }
}

TEST_F (Reading, AFileWhoseNameIsNotUtf8IsReadByThePathItsPickGaveThePage)
{
    // Built from raw bytes and created with open() so that the name on disk keeps the lone byte
    // 0xE9, which is not valid UTF-8.
    const auto latin1 = bytesOf (t.root.getFullPathName()) + "/Caf\xe9 kick.WAV";
    const int fd = ::open (latin1.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::write (fd, "RIFF", 4), 4);
    ::close (fd);

    // pathForPage escapes the raw bytes as the page receives them; the reader has to turn that
    // form back into the exact bytes to find the file.
    const auto a = read (pathForPage (latin1));
    EXPECT_EQ (a.error, "");
    EXPECT_EQ (a.base64, juce::Base64::toBase64 ("RIFF", 4));
    // The same path escaped wrongly, or with a zero byte hidden in it, names nothing.
    for (const auto& broken : { pathForPage (latin1).replace ("%E9", "%e9"), pathForPage (latin1).replace ("%E9", "%00"),
                                pathForPage (latin1).replace ("%E9", "%E") })
        EXPECT_EQ (read (broken).error, "not found") << broken;
}

// The opener returning null, a FIFO and a link to a device each give "unreadable". The time check
// fails if opening the FIFO blocks while it waits for a writer.
TEST_F (Reading, OnlyRegularFilesThatOpenAreRead)
{
    const auto locked = t.file ("locked.wav");
    t.fifo ("pipe.wav");
    t.link ("zero.wav", "/dev/zero");
    // Tests run as root, where file modes do not stop a read: the opener stands in for a lock.
    opener = [locked = bytesOf (locked.getFullPathName())] (const PathBytes& f) { return f == locked ? nullptr : openRegularFile (f); };
    make();
    for (const char* name : { "locked.wav", "pipe.wav", "zero.wav" })
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (read (t[name].getFullPathName()).error, "unreadable") << name;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0) << name << " must not wait for a writer";
    }
}

// Whichever limit is smaller decides. maxFileBytes is fixed at 1000 here, while maxFrameBytes
// changes from case to case.
TEST_F (Reading, TheSizeLimitAndTheFrameToThePageBothBound)
{
    limits.maxFileBytes = 1000;
    // Room in a frame for the answer to "s1" with 600 bytes of file and not a byte more.
    const auto emptyAnswer = makeEmitScript (bridge::sampleData, bridge::makeSampleData ("s1", {})).getNumBytesAsUTF8();
    // 600 bytes encode to 800 base64 characters. 601 bytes take 804 (201 groups of 4), so they
    // need 4 more bytes of frame: with 3 spare the answer is still too large, and with 4 it fits
    // anything up to 603 bytes, which are also 201 groups.
    const std::size_t frameFor600 = 1 + 4 + 4 + emptyAnswer + 800;
    const struct
    {
        std::size_t frameLimit;
        std::size_t size;
        const char* error;
    } cases[] = {
        { webhost::maxFrameBytes, 1000, "" },
        { webhost::maxFrameBytes, 1001, "too large" },
        { frameFor600, 600, "" },
        { frameFor600, 601, "too large" },
        { frameFor600 + 3, 601, "too large" },
        { frameFor600 + 4, 603, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.size) + " bytes, frame " + juce::String ((juce::int64) c.frameLimit));
        // Limits are given to the reader when it is built, so each case rebuilds it after setting
        // the frame limit.
        limits.maxFrameBytes = c.frameLimit;
        make();
        const auto f = t.file ("size.wav", c.size);
        const auto a = read (f.getFullPathName());
        EXPECT_EQ (a.error, c.error);
        if (a.error.isEmpty())
        {
            EXPECT_EQ (a.base64, base64OfFile (f));
            // What is answered does cross: the frame that carries it is within the limit.
            const auto script = makeEmitScript (bridge::sampleData, bridge::makeSampleData ("s1", a.base64));
            // An empty encoding counts as a frame over the limit, so this checks that the answer
            // actually sent would fit.
            EXPECT_FALSE (webhost::encodeFrame ({ webhost::FrameType::evaluate, 0, { script.toStdString() } }, c.frameLimit).empty());
        }
    }
}

TEST_F (Reading, AtTheRealLimitsAFileIsRefusedBeforeItIsReadAndTheLargestFileFitsItsAnswer)
{
    // A sparse file: the refusal comes from the size alone, so nothing of 250 MB is read.
    const auto f = t["big.wav"];
    {
        juce::FileOutputStream out (f);
        ASSERT_TRUE (out.openedOk());
        // Seeking to the last byte and writing one gives the file its full size, 250 MiB plus one
        // byte (262144000 is 250 × 1024 × 1024), without writing the rest.
        out.setPosition (262144001 - 1);
        out.writeByte (0);
    }
    ASSERT_EQ (f.getSize(), 262144001);
    // Refused because of the size alone, one byte over the limit.
    EXPECT_EQ (read (f.getFullPathName()).error, "too large");

    // The page takes files up to 250 MiB, so an answer that carries one must reach it whole,
    // whatever id the page numbers its reads with.
    EXPECT_EQ (largestAudioFileBytes, 262144000);
    // The id's length takes room in the frame, so the check covers a short id, a long one and an
    // empty one.
    for (const char* id : { "s1", "s999999999", "" })
        EXPECT_GE (SampleReader::largestAnswerableFile (id, webhost::maxFrameBytes), largestAudioFileBytes) << id;
}

// The opener records which threads call it and the highest number of calls running at once. Both
// must stay within limits.threads for fifty reads queued together.
TEST_F (Reading, FiftyReadsAtOnceUseNoMoreThanThePoolsThreadsAndEachGetsItsAnswer)
{
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::atomic<int> inside { 0 }, most { 0 };
    opener = [&] (const PathBytes& f)
    {
        {
            std::lock_guard<std::mutex> g (lock);
            threads.insert (std::this_thread::get_id());
        }
        // Keeps the maximum seen: compare_exchange_weak loads the current value into m when it
        // fails, and the loop stops once now is no longer above m.
        const int now = ++inside;
        for (int m = most; now > m && ! most.compare_exchange_weak (m, now);)
            ;
        // The pause keeps each call open for a while, so reads that overlap are actually counted
        // as running together.
        juce::Thread::sleep (5);
        --inside;
        return openRegularFile (f);
    };
    make();
    std::vector<juce::File> files;
    for (int i = 0; i < 50; ++i)
    {
        files.push_back (t.file ("hit " + juce::String (i) + ".wav", (std::size_t) (10 + i)));
        reader->readSample ("s" + juce::String (i), files.back().getFullPathName());
    }
    ASSERT_TRUE (pumpUntil ([&] { return sink.events.size() == 50; }, answerLimitMs));
    EXPECT_LE (most.load(), limits.threads);
    EXPECT_LE ((int) threads.size(), limits.threads);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (answerFor ("s" + juce::String (i)).base64, base64OfFile (files[(std::size_t) i])) << i;
    // Once every answer is in, no read is still counted as running.
    EXPECT_EQ (reader->getNumReading(), 0);
}

TEST_F (Reading, ALocalFileIsAnsweredWhileAReadOnAStalledMountHangs)
{
    const auto stalled = t.file ("Stalled/snare.wav", 8);
    const auto local = t.file ("Kits/kick.wav", 16);
    // Shared with the reads, which may outlive the test should it end before them.
    struct Stall
    {
        std::atomic<int> hanging { 0 };
        std::atomic<bool> release { false };
    };
    // Held by the opener's copy too, so a read that is still hanging after the test ends does not
    // touch freed memory.
    const auto stall = std::make_shared<Stall>();
    // Releases the hanging read on every exit, including an ASSERT that fails, so pool threads are
    // not held up for the whole wait.
    const auto letGo = juce::ScopeGuard { [stall] { stall->release = true; } };
    opener = [stall, path = bytesOf (stalled.getFullPathName())] (const PathBytes& f)
    {
        if (f == path)
        {
            ++stall->hanging;
            // Bounded by answerLimitMs, so even with no release the read ends in the end.
            for (int waited = 0; ! stall->release && waited < answerLimitMs; waited += 2)
                juce::Thread::sleep (2); // deaf to everything, like a read in the kernel
        }
        return openRegularFile (f);
    };
    make();

    // Each round starts with a thread of the pool idle from the round before, which is the one
    // the hanging read takes.
    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE (round);
        stall->release = false;
        ASSERT_EQ (read (local.getFullPathName(), "warm" + juce::String (round)).base64, base64OfFile (local));
        pumpFor (20); // its thread goes back to wait for the next read
        const auto before = sink.events.size();
        reader->readSample ("hung" + juce::String (round), stalled.getFullPathName());
        reader->readSample ("quick" + juce::String (round), local.getFullPathName());
        ASSERT_TRUE (pumpUntil ([&] { return answerFor ("quick" + juce::String (round)).arrived; }, answerLimitMs));
        EXPECT_EQ (answerFor ("quick" + juce::String (round)).base64, base64OfFile (local));
        // The hanging read may reach its file only after the quick one was answered.
        EXPECT_TRUE (pumpUntil ([&] { return stall->hanging.load() == round; }, answerLimitMs)) << "the other read hangs";
        EXPECT_FALSE (answerFor ("hung" + juce::String (round)).arrived);
        // Only the quick answer has arrived since the two reads were queued.
        EXPECT_EQ (sink.events.size(), before + 1);

        stall->release = true; // the mount answers again
        ASSERT_TRUE (pumpUntil ([&] { return answerFor ("hung" + juce::String (round)).arrived; }, answerLimitMs));
        EXPECT_EQ (answerFor ("hung" + juce::String (round)).base64, base64OfFile (stalled));
    }
}

// With placeOf marking the Stalled folder as a mount of its own, at most limits.threads reads wait
// in it. Any further reads for it stay queued, and a local read still gets a thread of its own.
TEST_F (Reading, ALocalFileIsAnsweredAtOnceHoweverManyReadsHangOnAStalledMount)
{
    const auto stalledFolder = t.folder ("Stalled");
    const auto stalled = t.file ("Stalled/snare.wav", 8);
    const auto local = t.file ("Kits/kick.wav", 17 * 1024);
    placeOf = standInMounts ({ stalledFolder });
    struct Stall
    {
        std::atomic<int> hanging { 0 };
        std::atomic<bool> release { false };
    };
    const auto stall = std::make_shared<Stall>();
    const auto letGo = juce::ScopeGuard { [stall] { stall->release = true; } };
    opener = [stall, path = bytesOf (stalled.getFullPathName())] (const PathBytes& f)
    {
        if (f == path)
        {
            ++stall->hanging;
            for (int waited = 0; ! stall->release && waited < answerLimitMs; waited += 2)
                juce::Thread::sleep (2);
        }
        return openRegularFile (f);
    };
    make();
    // A counter shared with the reader's threads, taken once and checked in each round.
    const auto running = reader->runningThreads();

    // As many hung reads as a file system's threads, then many more behind them.
    for (const int hung : { limits.threads, limits.threads + 200 })
    {
        SCOPED_TRACE (hung);
        stall->release = false;
        stall->hanging = 0;
        sink.events.clear();
        for (int i = 0; i < hung; ++i)
            reader->readSample ("hung" + juce::String (i), stalled.getFullPathName());
        // Exactly limits.threads calls reach the stalled file, even when 200 more reads are
        // waiting behind them.
        ASSERT_TRUE (pumpUntil ([&] { return stall->hanging.load() == limits.threads; }, answerLimitMs));

        reader->readSample ("quick", local.getFullPathName());
        ASSERT_TRUE (pumpUntil ([&] { return answerFor ("quick").arrived; }, answerLimitMs));
        EXPECT_EQ (answerFor ("quick").base64, base64OfFile (local));
        EXPECT_EQ (sink.events.size(), 1u) << "the hung reads are still waiting";
        EXPECT_EQ (stall->hanging.load(), limits.threads) << "no more threads went to the stalled mount";
        // The threads stuck in the stalled mount, plus the one that served the quick read.
        EXPECT_LE (running->load(), limits.threads + 1);

        stall->release = true; // the mount answers again
        // Once released, every queued read for the stalled mount is answered as well, hung + 1
        // events in all.
        ASSERT_TRUE (pumpUntil ([&] { return (int) sink.events.size() == hung + 1; }, answerLimitMs));
        EXPECT_EQ (answerFor ("hung" + juce::String (hung - 1)).base64, base64OfFile (stalled));
        EXPECT_EQ (reader->getNumReading(), 0);
    }
}

// The same as above with a real mount that stops answering, reached directly and through a link in
// a local folder. The test is skipped where the user may not mount.
TEST_F (Reading, ReadsOnARealMountThatStopsAnsweringHoldUpNoLocalRead)
{
    const auto local = t.file ("Kits/kick.wav", 17 * 1024);
    // Straight into the mount, and through a link in a local folder that leads there.
    for (const bool throughALink : { false, true })
    {
        SCOPED_TRACE (throughALink ? "through a link" : "directly");
        UnansweringMount mount (t["Network share"]);
        if (! mount.mounted())
            GTEST_SKIP() << "this user may not mount a file system";
        const auto folder = throughALink ? t.link ("Kits/Shared", mount.folder.getFullPathName()) : mount.folder;
        sink.events.clear();
        make();

        for (int i = 0; i < 5; ++i)
            reader->readSample ("hung" + juce::String (i), folder.getChildFile ("snare " + juce::String (i) + ".wav").getFullPathName());
        // Waits until a read has actually entered the mount before the local read is queued.
        ASSERT_TRUE (mount.awaitCall()) << "a read waits in the mount";
        reader->readSample ("quick", local.getFullPathName());
        ASSERT_TRUE (pumpUntil ([&] { return answerFor ("quick").arrived; }, answerLimitMs));
        EXPECT_EQ (answerFor ("quick").base64, base64OfFile (local));
        EXPECT_EQ (sink.events.size(), 1u);
        // Those stuck in the mount, the quick read's, and the local one that found the link.
        EXPECT_LE (reader->runningThreads()->load(), limits.threads + (throughALink ? 2 : 1));

        mount.answerAgain(); // gone for good: every read fails
        ASSERT_TRUE (pumpUntil ([&] { return sink.events.size() == 6; }, answerLimitMs));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (answerFor ("hung" + juce::String (i)).error, "not found") << i;
        // The reader is destroyed while the mount still exists, and before the link it was reading
        // through is deleted.
        reader.reset();
        if (throughALink)
            folder.deleteFile();
    }
}

// Destroying the reader during a read, or clearing the alive flag while an answer is on its way,
// must leave the sink empty.
TEST_F (Reading, ClosingTheEditorMidReadIsSafeAndAnswersNothing)
{
    // A file that arrives slowly, a kilobyte at a time.
    struct SlowStream : juce::InputStream
    {
        explicit SlowStream (std::atomic<int>& r) : reads (r) {}
        // 100 MiB at up to a kilobyte per call, each call taking 2 ms, so the read is still going
        // long after the reader is destroyed.
        juce::int64 getTotalLength() override { return 100 << 20; }
        bool isExhausted() override { return false; }
        juce::int64 getPosition() override { return 0; }
        bool setPosition (juce::int64) override { return false; }
        int read (void* d, int n) override
        {
            ++reads;
            juce::Thread::sleep (2);
            const int k = std::min (n, 1024);
            std::memset (d, 0, (size_t) k);
            return k;
        }
        std::atomic<int>& reads;
    };
    std::atomic<int> reads { 0 };
    const auto f = t.file ("slow.wav");
    opener = [&] (const PathBytes&) { return std::make_unique<SlowStream> (reads); };
    make();

    reader->readSample ("s1", f.getFullPathName());
    // A few chunks have been read, so the reader is destroyed in the middle of reading.
    ASSERT_TRUE (pumpUntil ([&] { return reads > 3; }, answerLimitMs));
    reader.reset(); // stops the read in progress
    pumpFor (100);
    EXPECT_TRUE (sink.events.empty());

    // The editor goes while an answer is on its way to the message thread.
    opener = openRegularFile;
    // A small real file is read quickly, but its answer cannot be delivered before the message
    // loop is pumped, and by then alive is false.
    make().readSample ("s2", f.getFullPathName());
    *alive = false;
    pumpFor (200);
    EXPECT_TRUE (sink.events.empty());
}
