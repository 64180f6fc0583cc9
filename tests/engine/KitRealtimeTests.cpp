/*
 * Checks that processBlock allocates no heap memory while the kit, the loop, the one-shot audition
 * and a capture all run, and that sample buffers which are replaced, cleared or restored are freed
 * while the kit lock is free. The counting and the watched-free hook come from the support
 * headers. Each check is paired with a negative control showing that the instrument does see the
 * fault. LockProbe tries the lock from a thread of its own because juce::CriticalSection is
 * re-entrant: a try from the freeing thread would succeed even while that thread held it.
 * activeProbe and the two counters are shared with probeOnFree, so each test sets them before the
 * watched call and clears them after.
 */
#include <gtest/gtest.h>
#include "support/CountingMalloc.h"
#include "support/ProcessorHarness.h"

#include <atomic>
#include <thread>

using namespace tg::test;

namespace
{
juce::AudioBuffer<float> noise (int channels, int length, float level)
{
    juce::AudioBuffer<float> b (channels, length);
    // The fixed seed gives the same noise every run; values fall in [-level, level) because
    // nextFloat is in [0, 1).
    juce::Random random (7);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
    return b;
}

/** A thread that answers, on request, whether it could take a lock just now. */
struct LockProbe
{
    // Members are initialised in declaration order and thread is declared last, so the lock
    // reference and every flag exist before run() starts reading them.
    explicit LockProbe (juce::CriticalSection& l) : lock (l), thread ([this] { run(); }) {}
    ~LockProbe()
    {
        // run() polls stop between questions, so join returns within one loop turn.
        stop = true;
        thread.join();
    }

    /** Asks the probe thread and waits for its answer; allocates nothing. */
    bool couldTakeLock()
    {
        // answered is cleared before asked is set, so the wait below cannot return an answer left
        // over from the previous question.
        answered = false;
        asked = true;
        while (! answered)
            std::this_thread::yield();
        return free;
    }

    void run()
    {
        while (! stop)
        {
            // exchange consumes the request, so each question is answered exactly once.
            if (asked.exchange (false))
            {
                // A try-lock never blocks; isLocked() is false only when some other thread held
                // the lock at that instant, and it is released again at the end of this scope.
                const juce::ScopedTryLock stl (lock);
                free = stl.isLocked();
                answered = true;
            }
            std::this_thread::yield();
        }
    }

    juce::CriticalSection& lock;
    std::atomic<bool> asked { false }, answered { false }, free { false }, stop { false };
    std::thread thread;
};

// Must point at a live probe before onWatchedFree is set to probeOnFree, which dereferences it
// without a check.
LockProbe* activeProbe = nullptr;
std::atomic<int> freesSeen { 0 }, freesWhileLocked { 0 };

void probeOnFree()
{
    ++freesSeen;
    // The probe runs on another thread, so a held lock here means the thread doing the free, or
    // some other thread, owns the kit lock.
    if (! activeProbe->couldTakeLock())
        ++freesWhileLocked;
}
} // namespace

TEST (KitRealtime, ProcessBlockAllocatesNothingWithTheKitTheAuditionAndACaptureRunning)
{
    // The plug-in case also queues hits for the page; the standalone case does not, as the last
    // expectation checks.
    struct Case { const char* name; Wrapper wrapper; };
    const Case cases[] = { { "plug-in, hits queued", juce::AudioProcessor::wrapperType_VST3 },
                           { "standalone", juce::AudioProcessor::wrapperType_Standalone } };
    for (const auto& c : cases)
    {
        auto p = makeProcessor (c.wrapper);
        p->prepareToPlay (48000.0, 512);
        // Thirty pads on notes 30 to 59 alternate mono and stereo, and the first three share choke
        // group 1.
        for (int v = 0; v < 30; ++v)
            p->setKitSample (30 + v, noise (v % 2 + 1, 48000, 0.1f), 44100.0, v < 3 ? 1 : 0);
        p->setLoopSource (noise (2, 88200, 0.2f), 44100.0, 1.5);
        p->startLoop (0.0);
        p->setShotSource (noise (1, 4410, 0.2f), 44100.0);
        p->startShot (0.0);
        p->startCapture();

        // Built before counting: the host owns these.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // Notes are spaced 16 samples apart with velocities 40 to 69, plus a note-off at 100 that
        // the kit does not act on. Blocks 0 and 4 get this buffer, so every pad is struck twice
        // while counting.
        for (int v = 0; v < 30; ++v)
            midi.addEvent (juce::MidiMessage::noteOn (10, 30 + v, (juce::uint8) (40 + v)), v * 16);
        midi.addEvent (juce::MidiMessage::noteOff (10, 30), 100);
        juce::MidiBuffer none;

        const long allocations = allocationsDuring ([&] {
            for (int block = 0; block < 8; ++block)
            {
                buffer.clear();
                p->processBlock (buffer, block % 4 == 0 ? midi : none);
            }
        }).allocations;
        EXPECT_EQ (allocations, 0) << c.name;
        // A non-zero last block shows the voices really rendered during the counted calls.
        EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f) << c.name;

        tg::KitVoices::Hits hits;
        int sounding = 0;
        for (const auto& v : p->getKitVoices())
            sounding += v.note != -1 ? 1 : 0;
        EXPECT_GE (sounding, 20) << c.name << ": voices were stolen and choked, not added";
        EXPECT_EQ (p->popHits (hits) > 0, c.wrapper != juce::AudioProcessor::wrapperType_Standalone) << c.name;
    }
}

TEST (KitRealtime, TheCountingSeesAnAllocationInsideTheCall)
{
    // Negative control: the same counting notices a block that does allocate.
    EXPECT_GT (allocationsDuring ([] { juce::AudioBuffer<float> b (2, 512); b.clear(); }).allocations, 0);
    // Both an AudioBuffer construction and a plain new/delete must be counted, or a zero in the
    // test above would prove nothing.
    EXPECT_GT (allocationsDuring ([] { auto* s = new std::string (100, 'x'); delete s; }).allocations, 0);
}

TEST (KitRealtime, ReplacedAndClearedSamplesAreFreedOutsideTheKitLock)
{
    auto p = makeProcessor();
    LockProbe probe (p->getKitLock());
    activeProbe = &probe;
    onWatchedFree = probeOnFree;

    // A project saved with another kit, as a host hands it back.
    juce::MemoryBlock saved;
    {
        // A separate processor saves a kit with pad 36, so restoring that state must replace the
        // pad loaded below.
        auto other = makeProcessor();
        other->setKitSample (36, noise (1, 1500, 0.2f), 44100.0, 0);
        other->getStateInformation (saved);
    }

    struct Step { const char* name; std::function<void()> action; };
    const Step steps[] = {
        { "a pad replaced", [&] { p->setKitSample (36, noise (1, 1000, 0.1f), 44100.0, 0); } },
        { "the kit cleared", [&] { p->clearKit(); } },
        { "a saved kit restored", [&] { p->setStateInformation (saved.getData(), (int) saved.getSize()); } },
    };
    for (const auto& step : steps)
    {
        auto pad = noise (1, 1000, 0.1f);
        // The pointer is taken before the move; the test relies on the processor's buffer keeping
        // this storage, so the address identifies the sample it holds.
        const void* samples = pad.getReadPointer (0);
        p->setKitSample (36, std::move (pad), 44100.0, 0);

        freesSeen = 0;
        freesWhileLocked = 0;
        // The watch is set only around the step, so frees during setup are not counted.
        watchedAddress = samples;
        step.action();
        watchedAddress = nullptr;
        EXPECT_EQ (freesSeen.load(), 1) << step.name << ": the old sample is freed by the call";
        EXPECT_EQ (freesWhileLocked.load(), 0) << step.name;
    }
    onWatchedFree = nullptr;
    activeProbe = nullptr;
}

TEST (KitRealtime, TheLockProbeNoticesAFreeUnderTheLock)
{
    // Negative control: freeing while the lock is held is seen as such.
    auto p = makeProcessor();
    LockProbe probe (p->getKitLock());
    activeProbe = &probe;
    onWatchedFree = probeOnFree;
    freesSeen = 0;
    freesWhileLocked = 0;
    {
        auto doomed = std::make_unique<juce::AudioBuffer<float>> (noise (1, 1000, 0.1f));
        watchedAddress = doomed->getReadPointer (0);
        // The test thread itself holds the lock while freeing, which the probe thread must see as
        // taken.
        const juce::ScopedLock sl (p->getKitLock());
        doomed.reset();
    }
    watchedAddress = nullptr;
    EXPECT_EQ (freesSeen.load(), 1);
    EXPECT_EQ (freesWhileLocked.load(), 1);
    onWatchedFree = nullptr;
    activeProbe = nullptr;
}
