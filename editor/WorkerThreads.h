#pragma once

#include "editor/FileSystemPlace.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace tg
{
/** Threads for an owner's background jobs (sample reads, folder scans and walks, saves,
    downloads) that the owner can leave without waiting for them and without ending them by
    force, and where no job waits behind jobs stuck elsewhere.

    Each job names the place it touches: the file system its file is on (a job that touches
    none, or whose place cannot be told, is in the default place). A call into a mount that
    stopped answering does not return, so a job there may hold its thread for good. The
    jobs of one place run on at most `perPlace` threads at once, and all places together on
    at most `threads`: jobs stuck on one mount, however many, hold a few threads and the
    later jobs of that mount only, while a job elsewhere starts at once on a thread of its
    own (until `threads` are all stuck, on as many stalled mounts as it takes to fill them).
    Among the jobs that may start, the one added first starts first.

    A job is given the flag that tells it its owner has gone, and looks at it between its
    steps. Destroying the workers raises the flag, drops the jobs not yet started (unless
    they are to be finished, see Bounds), waits a moment for the running jobs, and returns. A
    job stuck in a call that does not return keeps its thread until that call returns; then
    the thread goes on with the jobs left for it, and ends by itself. So a job must touch
    nothing of its owner: what it hands back goes to the message thread behind a check that
    the owner still exists.

    No thread is ever ended from outside: such a thread unwinds through code that never
    expected it, and where a catch-all swallows that unwinding the C library aborts the whole
    host. While a thread outlives its owner the module stays loaded, so that a host that
    unloads the plug-in does not pull the code from under it.

    Create, add to and destroy on one thread (the message thread); a job adds through an
    `Adder`, from its own thread. */
class WorkerThreads
{
public:
    using OwnerGone = std::atomic<bool>;
    using Job = std::function<void (const OwnerGone&)>;
    using Place = FileSystemPlace;

    struct Bounds
    {
        /** Threads in all, running or stuck. */
        int threads = 8;
        /** Threads for the jobs of one place at once: what one stalled mount may hold. */
        int perPlace = 2;
        /** Jobs not yet started when the owner goes are still run, each when its place lets
            it (a save the user chose lands when its file system answers again). Otherwise
            they are dropped. */
        bool finishQueued = false;
    };

    /** How long destruction waits for running jobs to end; longer is never waited. */
    static constexpr std::chrono::milliseconds waitAtClose { 100 };
    /** An idle thread ends after this, so that an editor that read one file holds no thread. */
    static constexpr std::chrono::milliseconds idleLifetime { 5000 };

    /** Jobs in one place, at most `maxThreads` at once. */
    explicit WorkerThreads (int maxThreads);
    explicit WorkerThreads (Bounds);
    ~WorkerThreads();

    /** Queues a job that touches `place` (or, without one, the default place). It starts at
        once when its place and the bound in all let it: an idle thread takes it, or a new
        one starts for it; it never waits for a busy thread (which may be stuck for good)
        while another is allowed. False when the job cannot run: the owner has gone (and
        queued jobs are dropped), or no thread could be started and none is running. */
    bool add (Job job);
    bool add (Place place, Job job);

    /** Queues a job that touches the file at the absolute `path`, in the place the path
        leads to: its links are followed on these workers, a place at a time, each step
        counted in the place it looks at (see followLinksWithin), so that a link from a local
        folder into a mount that stopped answering holds up only that mount's jobs. The job
        runs in the last place, on the thread of the last step. */
    bool add (const PathBytes& path, const PlaceFinder& placeOf, Job job);

    /** Adds to these workers from a job of theirs, also after the owner has gone when queued
        jobs are finished (a job that learns which place it goes on to touch). */
    class Adder
    {
    public:
        bool add (Place place, Job job) const;
        bool add (const PathBytes& path, const PlaceFinder& placeOf, Job job) const;

    private:
        friend class WorkerThreads;
        struct Shared;
        std::shared_ptr<Shared> shared;
    };
    Adder adder() const;

    /** How many of these workers' threads are running; the count stays readable after the
        workers are gone, and a stuck job's thread counts until it has ended. */
    std::shared_ptr<const std::atomic<int>> runningThreads() const;

private:
    using Shared = Adder::Shared;
    static void run (std::shared_ptr<Shared>);
    static bool addTo (const std::shared_ptr<Shared>&, Place, Job);
    static Job followingLinks (Adder, PathBytes path, Place here, PlaceFinder, Job, int step);
    std::shared_ptr<Shared> shared;

    WorkerThreads (const WorkerThreads&) = delete;
    WorkerThreads& operator= (const WorkerThreads&) = delete;
};
} // namespace tg
