#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace tg
{
/** Threads for an owner's background jobs (sample reads, folder scans and walks, downloads)
    that the owner can leave without waiting for them and without ending them by force.

    A job is given the flag that tells it its owner has gone, and looks at it between its
    steps. Destroying the workers drops the jobs not yet started, raises the flag, waits a
    moment for the running jobs to see it, and returns. A job stuck in a call that does not
    return (a read on a mount that stopped answering) keeps its thread until that call
    returns; then the thread ends by itself. So a job must touch nothing of its owner: what
    it hands back goes to the message thread behind a check that the owner still exists.

    No thread is ever ended from outside: such a thread unwinds through code that never
    expected it, and where a catch-all swallows that unwinding the C library aborts the whole
    host. While a thread outlives its owner the module stays loaded, so that a host that
    unloads the plug-in does not pull the code from under it.

    Create, add to and destroy on one thread (the message thread). */
class WorkerThreads
{
public:
    using OwnerGone = std::atomic<bool>;
    using Job = std::function<void (const OwnerGone&)>;

    /** How long destruction waits for running jobs to end; longer is never waited. */
    static constexpr std::chrono::milliseconds waitAtClose { 100 };
    /** An idle thread ends after this, so that an editor that read one file holds no thread. */
    static constexpr std::chrono::milliseconds idleLifetime { 5000 };

    explicit WorkerThreads (int maxThreads);
    ~WorkerThreads();

    /** Queues a job. It never waits for a busy thread (which may be stuck for good) while
        fewer than the most are running: an idle thread takes it, or a new one starts for it.
        False when no thread could be started and none is running (the job is dropped). */
    bool add (Job job);

    /** How many of these workers' threads are running; the count stays readable after the
        workers are gone, and a stuck job's thread counts until it has ended. */
    std::shared_ptr<const std::atomic<int>> runningThreads() const;

private:
    struct Shared;
    static void run (std::shared_ptr<Shared>);
    std::shared_ptr<Shared> shared;

    WorkerThreads (const WorkerThreads&) = delete;
    WorkerThreads& operator= (const WorkerThreads&) = delete;
};
} // namespace tg
