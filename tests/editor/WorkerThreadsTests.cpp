/*
 * Exercises WorkerThreads, a pool that runs queued jobs on a bounded number of threads and hands
 * each job an OwnerGone flag it can poll. Jobs are made to hang either on a read of a pipe nobody
 * writes or on a shared Latch. The tests then destroy the pool and check three things: the
 * destructor returns within a second, hung threads are left to end by themselves, and the
 * runningThreads counter, which outlives the pool, drops to zero. Other tests check the overall
 * and per-Place thread bounds, that a quick job at another place never waits behind a stalled one,
 * and how finishQueued and adder() keep work going once the owner is gone.
 */
#include <gtest/gtest.h>
#include "editor/WorkerThreads.h"

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace tg;
using namespace std::chrono_literals;

namespace
{
// Milliseconds since start on the steady clock, as a double, used to time how long destroying the
// pool blocks.
double msSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

// Polls the condition every millisecond and gives up after limit (10 s unless given), so a hang
// fails an assertion instead of blocking the test run forever.
bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        // The deadline is checked only after a false condition, so a condition that turns true at
        // the last poll still passes.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (1ms);
    }
    return true;
}

/** A pipe that nobody writes: a read of it waits like a read on a mount that stopped answering. */
struct SilentPipe
{
    // fds[0] is the read end and fds[1] the write end; -1 marks an end that is already closed.
    int fds[2] { -1, -1 };
    // A constructor cannot use ASSERT, so a failed pipe2 is only reported; O_CLOEXEC keeps both
    // ends out of any child process.
    SilentPipe() { EXPECT_EQ (::pipe2 (fds, O_CLOEXEC), 0); }
    // The read end stays open until destruction; closing only the write end is what lets a pending
    // read return 0 at end of file.
    ~SilentPipe() { closeWriteEnd(); ::close (fds[0]); }
    void closeWriteEnd()
    {
        if (fds[1] >= 0)
            ::close (fds[1]);
        // Reset to -1 so a later call, or the destructor, does not close the same descriptor
        // number a second time.
        fds[1] = -1;
    }
};
} // namespace

TEST (WorkerThreads, ClosingWithAJobStuckInAReadReturnsAtOnceAndTheThreadEndsWhenTheReadDoes)
{
    // Declared before workers, so the pipe outlives the pool; the stuck thread may still be inside
    // read after the pool is gone.
    SilentPipe pipe;
    // The flags are shared with the jobs because the stuck job runs on after workers is reset and
    // must still have somewhere to write.
    auto reading = std::make_shared<std::atomic<bool>> (false);
    auto sawOwnerGone = std::make_shared<std::atomic<bool>> (false);
    auto queuedRan = std::make_shared<std::atomic<bool>> (false);
    // One thread only, so the second job has to queue behind the stuck one.
    auto workers = std::make_unique<WorkerThreads> (1);
    // Taken before the reset so the count can still be read once the pool is destroyed.
    const auto running = workers->runningThreads();
    ASSERT_TRUE (workers->add ([fd = pipe.fds[0], reading, sawOwnerGone] (const WorkerThreads::OwnerGone& gone)
        {
        *reading = true;
        char byte = 0;
        // Nothing is ever written, so this blocks until closeWriteEnd, then returns 0.
        [[maybe_unused]] const auto n = ::read (fd, &byte, 1); // never written: waits for the close
        *sawOwnerGone = gone.load();
    }));
    ASSERT_TRUE (workers->add ([queuedRan] (const WorkerThreads::OwnerGone&) { *queuedRan = true; }));
    // Waits until the job is inside the read, so the reset below happens while it is truly stuck.
    ASSERT_TRUE (waitUntil ([&] { return reading->load(); }));

    const auto closing = std::chrono::steady_clock::now();
    // Destroys the pool while its only thread is blocked; the destructor must not join it.
    workers.reset();
    EXPECT_LT (msSince (closing), 1000.0) << "closing waits a moment at most";
    EXPECT_EQ (running->load(), 1) << "the stuck thread is left running, not ended by force";

    // The read returns now, and because the pool was destroyed first, the job reads its OwnerGone
    // flag as set.
    pipe.closeWriteEnd(); // the mount answers again
    EXPECT_TRUE (waitUntil ([&] { return running->load() == 0; })) << "the thread ends by itself";
    EXPECT_TRUE (sawOwnerGone->load());
    // With the one-argument constructor the job waiting behind the stuck one is dropped when the
    // owner goes, not run later.
    EXPECT_FALSE (queuedRan->load()) << "a job queued behind the stuck one never starts";
}

TEST (WorkerThreads, JobsThatLookAtTheirFlagEndWithTheirOwnerAndLeaveNoThreadBusy)
{
    auto spins = std::make_shared<std::atomic<long>> (0);
    // Three threads for three jobs, so every job runs at once and none queues.
    auto workers = std::make_unique<WorkerThreads> (3);
    const auto running = workers->runningThreads();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (workers->add ([spins] (const WorkerThreads::OwnerGone& gone)
        {
            // Each job only ends through the flag, so this checks that destroying the pool sets it
            // for jobs already running.
            while (! gone)
                ++*spins; // a busy job, a scan of a huge tree
        }));
    // Waits until all three are both running and spinning, so the reset interrupts real work.
    ASSERT_TRUE (waitUntil ([&] { return spins->load() > 1000 && running->load() == 3; }));
    const auto closing = std::chrono::steady_clock::now();
    workers.reset();
    EXPECT_LT (msSince (closing), 1000.0);
    // A tighter one-second limit: jobs that poll the flag should stop almost at once.
    EXPECT_TRUE (waitUntil ([&] { return running->load() == 0; }, 1s));
    // A snapshot, a 50 ms pause and an equal count prove no job is still looping after the threads
    // were counted as ended.
    const auto after = spins->load();
    std::this_thread::sleep_for (50ms);
    EXPECT_EQ (spins->load(), after) << "nothing spins once the owner is gone";
}

TEST (WorkerThreads, NoMoreThreadsThanAskedForAndEveryJobRuns)
{
    auto inside = std::make_shared<std::atomic<int>> (0);
    auto most = std::make_shared<std::atomic<int>> (0);
    auto done = std::make_shared<std::atomic<int>> (0);
    // At most two threads for forty jobs, so most jobs queue.
    WorkerThreads workers (2);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE (workers.add ([inside, most, done] (const WorkerThreads::OwnerGone&)
        {
            // inside counts the jobs running at this moment; most keeps the highest value seen.
            const int now = ++*inside;
            // compare_exchange_weak reloads m on failure, so the loop raises most to now only
            // while now is larger; for example, with most at 1 and now at 2 it stores 2, and if
            // another job stored 2 first it stops.
            for (int m = most->load(); now > m && ! most->compare_exchange_weak (m, now);)
                ;
            // The pause makes jobs overlap if the pool ever ran more than two at once.
            std::this_thread::sleep_for (1ms);
            --*inside;
            ++*done;
        }));
    ASSERT_TRUE (waitUntil ([&] { return done->load() == 40; }));
    EXPECT_LE (most->load(), 2);
    // Even after all jobs are done, the pool never holds more than its bound of threads.
    EXPECT_LE (workers.runningThreads()->load(), 2);
}

TEST (WorkerThreads, AQuickJobNeverWaitsBehindAStuckOneWhileAnotherThreadIsAllowed)
{
    // Runs with two and four threads, so the last free thread is both the second and the fourth.
    for (const int most : { 2, 4 })
    {
        SCOPED_TRACE (most);
        // Each round has its own pipe; it outlives the pool of that round because it is declared
        // first.
        SilentPipe pipe;
        WorkerThreads workers (most);
        const auto running = workers.runningThreads();
        // A thread idle from an earlier job is the one that takes the first new job.
        auto warmed = std::make_shared<std::atomic<bool>> (false);
        // The warm-up leaves one idle thread, so the case covers an idle thread taking work as
        // well as new threads being started.
        ASSERT_TRUE (workers.add ([warmed] (const WorkerThreads::OwnerGone&) { *warmed = true; }));
        ASSERT_TRUE (waitUntil ([&] { return warmed->load(); }));
        std::this_thread::sleep_for (20ms); // its thread goes back to wait

        // Every thread but one stuck in a read that does not return, then one quick job.
        auto stuck = std::make_shared<std::atomic<int>> (0);
        // most - 1 jobs fill every thread but one with a read that never returns.
        for (int i = 0; i < most - 1; ++i)
            ASSERT_TRUE (workers.add ([fd = pipe.fds[0], stuck] (const WorkerThreads::OwnerGone&)
            {
                ++*stuck;
                char byte = 0;
                [[maybe_unused]] const auto n = ::read (fd, &byte, 1);
                --*stuck;
            }));
        auto quick = std::make_shared<std::atomic<bool>> (false);
        ASSERT_TRUE (workers.add ([quick] (const WorkerThreads::OwnerGone&) { *quick = true; }));

        // The quick job can only run on the one thread the bound still allows.
        EXPECT_TRUE (waitUntil ([&] { return quick->load(); })) << "the quick job ran";
        // Confirms every stuck job really is inside its read, so the quick job ran beside them and
        // not before they started.
        EXPECT_TRUE (waitUntil ([&] { return stuck->load() == most - 1; }));
        // The stuck jobs and the quick one together never push the pool past its bound.
        EXPECT_LE (running->load(), most);

        // Lets every stuck job leave before this round's pool and pipe are destroyed at the end of
        // the loop body.
        pipe.closeWriteEnd(); // the reads return
        EXPECT_TRUE (waitUntil ([&] { return stuck->load() == 0; }));
    }
}

namespace
{
/** Jobs that wait until the test lets them go, like calls into a mount that stopped answering.
    Shared with the jobs, which may outlive the test should it end before them. */
struct Latch
{
    // entered counts jobs that began waiting and left counts those that finished, so a test can
    // tell how many hold a thread.
    std::atomic<int> entered { 0 }, left { 0 };
    std::atomic<bool> open { false };

    // The job keeps its own shared pointer to the Latch, so the Latch lives as long as any job
    // that waits on it.
    WorkerThreads::Job job (const std::shared_ptr<Latch>& self)
    {
        return [self] (const WorkerThreads::OwnerGone&)
        {
            ++self->entered;
            // Polls open every millisecond and gives up after 15000 rounds (about 15 s), so a
            // failed test cannot leave threads waiting for good.
            for (int waited = 0; ! self->open && waited < 15000; waited += 1)
                std::this_thread::sleep_for (1ms);
            ++self->left;
        };
    }
};

// Three distinct places: stalled holds jobs that wait on a Latch, and elsewhere and third take
// jobs that must not wait behind them.
const WorkerThreads::Place stalled { 101 }, elsewhere { 202 }, third { 303 };
} // namespace

TEST (WorkerThreads, AJobElsewhereRunsAtOnceHoweverManyJobsAreStuckOnOnePlace)
{
    // perPlace is the bound for one place and stuck is the number of jobs added at the stalled
    // place; with { 2, 200 }, two jobs enter and 198 queue.
    const struct { int perPlace, stuck; } cases[] = {
        { 1, 1 }, { 1, 5 }, { 2, 2 }, { 2, 200 }, { 4, 4 }, { 4, 9 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.perPlace << " a place, " << c.stuck << " stuck");
        const auto latch = std::make_shared<Latch>();
        // Opens the latch on every exit, including a failed ASSERT, so the jobs do not sit out
        // their 15 s wait.
        const auto letGo = juce::ScopeGuard { [latch] { latch->open = true; } };
        // Bounds are given as the overall thread bound (8), the bound per place, and whether
        // queued jobs still run after the owner goes.
        WorkerThreads workers (WorkerThreads::Bounds { 8, c.perPlace, false });
        const auto running = workers.runningThreads();
        for (int i = 0; i < c.stuck; ++i)
            ASSERT_TRUE (workers.add (stalled, latch->job (latch)));
        // Only as many jobs enter as the place allows; with { 1, 5 } that is one.
        ASSERT_TRUE (waitUntil ([&] { return latch->entered.load() == std::min (c.stuck, c.perPlace); }));

        auto quick = std::make_shared<std::atomic<bool>> (false);
        ASSERT_TRUE (workers.add (elsewhere, [quick] (const WorkerThreads::OwnerGone&) { *quick = true; }));
        EXPECT_TRUE (waitUntil ([&] { return quick->load(); }, 5s)) << "the quick job ran while the others hang";
        // After the quick job has run, the count of entered jobs is unchanged, so no extra thread
        // was given to the stalled place.
        EXPECT_EQ (latch->entered.load(), std::min (c.stuck, c.perPlace)) << "later jobs of the stalled place wait for it";
        // The stalled place's threads plus the one the quick job used.
        EXPECT_LE (running->load(), c.perPlace + 1);

        latch->open = true; // the mount answers again
        // Every queued job of the stalled place runs once the latch opens, so none was dropped.
        EXPECT_TRUE (waitUntil ([&] { return latch->left.load() == c.stuck; })) << "every waiting job runs then";
    }
}

TEST (WorkerThreads, StuckPlacesTogetherHoldNoMoreThanTheBoundInAllAndTheirThreadsComeBack)
{
    const auto first = std::make_shared<Latch>(), second = std::make_shared<Latch>();
    const auto letGo = juce::ScopeGuard { [first, second] { first->open = second->open = true; } };
    // Three threads in all and at most two per place.
    WorkerThreads workers (WorkerThreads::Bounds { 3, 2, false });
    const auto running = workers.runningThreads();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (workers.add (stalled, first->job (first)));
    // Four jobs at the stalled place, but only two enter because of the per-place bound.
    ASSERT_TRUE (waitUntil ([&] { return first->entered.load() == 2; }));
    ASSERT_TRUE (workers.add (elsewhere, second->job (second)));
    // The elsewhere job takes the third and last thread.
    ASSERT_TRUE (waitUntil ([&] { return second->entered.load() == 1; }));

    // Every thread the bound allows is stuck: a job at a third place waits, but only until
    // one of them comes back.
    auto ran = std::make_shared<std::atomic<bool>> (false);
    ASSERT_TRUE (workers.add (third, [ran] (const WorkerThreads::OwnerGone&) { *ran = true; }));
    // The 50 ms pause gives the third-place job time to start, were a fourth thread wrongly
    // allowed.
    std::this_thread::sleep_for (50ms);
    EXPECT_FALSE (ran->load());
    EXPECT_EQ (running->load(), 3);

    // Frees the thread held at elsewhere, which the waiting third-place job should now get.
    second->open = true;
    EXPECT_TRUE (waitUntil ([&] { return ran->load(); }));
    // The two stalled jobs still queued do not get the freed thread, because their place already
    // holds its two.
    EXPECT_EQ (first->entered.load(), 2) << "the thread that came back is not given to the stalled place beyond its share";
    first->open = true;
    // Once that latch opens too, all four stalled jobs run, two at a time.
    EXPECT_TRUE (waitUntil ([&] { return first->left.load() == 4; }));
    EXPECT_LE (running->load(), 3);
}

TEST (WorkerThreads, JobsToBeFinishedRunAfterTheOwnerGoesWhenTheirPlaceAnswersAndOthersAreDropped)
{
    for (const bool finishQueued : { true, false })
    {
        SCOPED_TRACE (finishQueued ? "finished" : "dropped");
        const auto latch = std::make_shared<Latch>();
        const auto letGo = juce::ScopeGuard { [latch] { latch->open = true; } };
        auto queuedRan = std::make_shared<std::atomic<bool>> (false);
        // One thread per place, so the second job at stalled queues behind the first; finishQueued
        // decides what happens to it after the reset.
        auto workers = std::make_unique<WorkerThreads> (WorkerThreads::Bounds { 4, 1, finishQueued });
        const auto running = workers->runningThreads();
        ASSERT_TRUE (workers->add (stalled, latch->job (latch)));
        ASSERT_TRUE (workers->add (stalled, [queuedRan] (const WorkerThreads::OwnerGone&) { *queuedRan = true; }));
        ASSERT_TRUE (waitUntil ([&] { return latch->entered.load() == 1; }));

        const auto closing = std::chrono::steady_clock::now();
        // The owner goes while the first job holds the only thread of its place.
        workers.reset();
        EXPECT_LT (msSince (closing), 1000.0) << "closing waits a moment at most";
        // The queued job has not run yet in either case, because its place is still stuck.
        EXPECT_FALSE (queuedRan->load());

        latch->open = true;
        // The thread ends only after it has run or dropped what was queued for it.
        EXPECT_TRUE (waitUntil ([&] { return running->load() == 0; })) << "the thread ends once nothing is left for it";
        // The queued job runs only when finishQueued was set.
        EXPECT_EQ (queuedRan->load(), finishQueued);
    }
}

TEST (WorkerThreads, AJobGoesOnAtThePlaceItLearnsItTouchesAlsoAfterItsOwnerHasGone)
{
    const auto latch = std::make_shared<Latch>();
    const auto letGo = juce::ScopeGuard { [latch] { latch->open = true; } };
    auto nextRan = std::make_shared<std::atomic<bool>> (false);
    // finishQueued is set, so work added after the owner goes can still run.
    auto workers = std::make_unique<WorkerThreads> (WorkerThreads::Bounds { 4, 1, true });
    const auto running = workers->runningThreads();
    // This job takes the only thread the stalled place allows and holds it until the latch opens.
    ASSERT_TRUE (workers->add (stalled, latch->job (latch)));
    ASSERT_TRUE (waitUntil ([&] { return latch->entered.load() == 1; }));
    // A first step in the default place, which goes on where the stalled one is not.
    ASSERT_TRUE (workers->add ([next = workers->adder(), nextRan, latch] (const WorkerThreads::OwnerGone& gone)
    {
        // The first step waits for the owner to be gone, so its follow-up is added only after the
        // pool is destroyed.
        while (! gone)
            std::this_thread::sleep_for (1ms);
        // The adder taken before the reset still takes jobs after it; the follow-up goes to
        // elsewhere, which has a thread of its own.
        next.add (elsewhere, [nextRan] (const WorkerThreads::OwnerGone&) { *nextRan = true; });
    }));
    // Destroying the pool sets the flag, which lets the first step go on to add its follow-up.
    workers.reset();
    EXPECT_TRUE (waitUntil ([&] { return nextRan->load(); })) << "while the stalled place still hangs";
    // The stalled job is still waiting, so the follow-up did not run after it or behind it.
    EXPECT_EQ (latch->left.load(), 0);
    latch->open = true;
    // Every thread ends once the stalled job is let go.
    EXPECT_TRUE (waitUntil ([&] { return running->load() == 0; }));
}
