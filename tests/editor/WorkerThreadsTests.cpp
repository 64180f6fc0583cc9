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
double msSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (1ms);
    }
    return true;
}

/** A pipe that nobody writes: a read of it waits like a read on a mount that stopped answering. */
struct SilentPipe
{
    int fds[2] { -1, -1 };
    SilentPipe() { EXPECT_EQ (::pipe2 (fds, O_CLOEXEC), 0); }
    ~SilentPipe() { closeWriteEnd(); ::close (fds[0]); }
    void closeWriteEnd()
    {
        if (fds[1] >= 0)
            ::close (fds[1]);
        fds[1] = -1;
    }
};
} // namespace

TEST (WorkerThreads, ClosingWithAJobStuckInAReadReturnsAtOnceAndTheThreadEndsWhenTheReadDoes)
{
    SilentPipe pipe;
    auto reading = std::make_shared<std::atomic<bool>> (false);
    auto sawOwnerGone = std::make_shared<std::atomic<bool>> (false);
    auto queuedRan = std::make_shared<std::atomic<bool>> (false);
    auto workers = std::make_unique<WorkerThreads> (1);
    const auto running = workers->runningThreads();
    ASSERT_TRUE (workers->add ([fd = pipe.fds[0], reading, sawOwnerGone] (const WorkerThreads::OwnerGone& gone)
        {
        *reading = true;
        char byte = 0;
        [[maybe_unused]] const auto n = ::read (fd, &byte, 1); // never written: waits for the close
        *sawOwnerGone = gone.load();
    }));
    ASSERT_TRUE (workers->add ([queuedRan] (const WorkerThreads::OwnerGone&) { *queuedRan = true; }));
    ASSERT_TRUE (waitUntil ([&] { return reading->load(); }));

    const auto closing = std::chrono::steady_clock::now();
    workers.reset();
    EXPECT_LT (msSince (closing), 1000.0) << "closing waits a moment at most";
    EXPECT_EQ (running->load(), 1) << "the stuck thread is left running, not ended by force";

    pipe.closeWriteEnd(); // the mount answers again
    EXPECT_TRUE (waitUntil ([&] { return running->load() == 0; })) << "the thread ends by itself";
    EXPECT_TRUE (sawOwnerGone->load());
    EXPECT_FALSE (queuedRan->load()) << "a job queued behind the stuck one never starts";
}

TEST (WorkerThreads, JobsThatLookAtTheirFlagEndWithTheirOwnerAndLeaveNoThreadBusy)
{
    auto spins = std::make_shared<std::atomic<long>> (0);
    auto workers = std::make_unique<WorkerThreads> (3);
    const auto running = workers->runningThreads();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (workers->add ([spins] (const WorkerThreads::OwnerGone& gone)
        {
            while (! gone)
                ++*spins; // a busy job, a scan of a huge tree
        }));
    ASSERT_TRUE (waitUntil ([&] { return spins->load() > 1000 && running->load() == 3; }));
    const auto closing = std::chrono::steady_clock::now();
    workers.reset();
    EXPECT_LT (msSince (closing), 1000.0);
    EXPECT_TRUE (waitUntil ([&] { return running->load() == 0; }, 1s));
    const auto after = spins->load();
    std::this_thread::sleep_for (50ms);
    EXPECT_EQ (spins->load(), after) << "nothing spins once the owner is gone";
}

TEST (WorkerThreads, NoMoreThreadsThanAskedForAndEveryJobRuns)
{
    auto inside = std::make_shared<std::atomic<int>> (0);
    auto most = std::make_shared<std::atomic<int>> (0);
    auto done = std::make_shared<std::atomic<int>> (0);
    WorkerThreads workers (2);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE (workers.add ([inside, most, done] (const WorkerThreads::OwnerGone&)
        {
            const int now = ++*inside;
            for (int m = most->load(); now > m && ! most->compare_exchange_weak (m, now);)
                ;
            std::this_thread::sleep_for (1ms);
            --*inside;
            ++*done;
        }));
    ASSERT_TRUE (waitUntil ([&] { return done->load() == 40; }));
    EXPECT_LE (most->load(), 2);
    EXPECT_LE (workers.runningThreads()->load(), 2);
}

TEST (WorkerThreads, AQuickJobNeverWaitsBehindAStuckOneWhileAnotherThreadIsAllowed)
{
    for (const int most : { 2, 4 })
    {
        SCOPED_TRACE (most);
        SilentPipe pipe;
        WorkerThreads workers (most);
        const auto running = workers.runningThreads();
        // A thread idle from an earlier job is the one that takes the first new job.
        auto warmed = std::make_shared<std::atomic<bool>> (false);
        ASSERT_TRUE (workers.add ([warmed] (const WorkerThreads::OwnerGone&) { *warmed = true; }));
        ASSERT_TRUE (waitUntil ([&] { return warmed->load(); }));
        std::this_thread::sleep_for (20ms); // its thread goes back to wait

        // Every thread but one stuck in a read that does not return, then one quick job.
        auto stuck = std::make_shared<std::atomic<int>> (0);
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

        EXPECT_TRUE (waitUntil ([&] { return quick->load(); })) << "the quick job ran";
        EXPECT_TRUE (waitUntil ([&] { return stuck->load() == most - 1; }));
        EXPECT_LE (running->load(), most);

        pipe.closeWriteEnd(); // the reads return
        EXPECT_TRUE (waitUntil ([&] { return stuck->load() == 0; }));
    }
}
