#include "editor/WorkerThreads.h"

#include <condition_variable>
#include <deque>
#include <dlfcn.h>
#include <mutex>
#include <thread>

namespace tg
{
struct WorkerThreads::Shared
{
    explicit Shared (int most) : maxThreads (most) {}

    std::mutex lock;
    std::condition_variable wake;  // a job arrived, or the owner went
    std::condition_variable ended; // a thread ended
    std::deque<Job> queue;
    OwnerGone ownerGone { false };
    const int maxThreads;
    int threads = 0, idle = 0;
    std::shared_ptr<std::atomic<int>> running = std::make_shared<std::atomic<int>> (0);
};

namespace
{
/** One reference to this module that is never given back: a thread that outlives its owner
    still runs code from here, and a host that unloads the plug-in would pull it away. */
void keepModuleLoaded()
{
    static std::once_flag once;
    std::call_once (once, []
    {
        Dl_info info {};
        if (::dladdr (reinterpret_cast<void*> (&keepModuleLoaded), &info) != 0 && info.dli_fname != nullptr)
            ::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    });
}
} // namespace

WorkerThreads::WorkerThreads (int maxThreads) : shared (std::make_shared<Shared> (maxThreads < 1 ? 1 : maxThreads)) {}

WorkerThreads::~WorkerThreads()
{
    std::deque<Job> dropped;
    bool outlived = false;
    {
        std::unique_lock<std::mutex> guard (shared->lock);
        shared->ownerGone = true;
        dropped.swap (shared->queue);
        shared->wake.notify_all();
        shared->ended.wait_for (guard, waitAtClose, [this] { return shared->threads == 0; });
        outlived = shared->threads > 0;
    }
    if (outlived)
        keepModuleLoaded();
    // The dropped jobs' captures go here, outside the lock: they may hold anything.
}

bool WorkerThreads::add (Job job)
{
    std::lock_guard<std::mutex> guard (shared->lock);
    if (shared->ownerGone)
        return false;
    shared->queue.push_back (std::move (job));
    // An idle thread takes one queued job; a job more than the idle threads can take gets a
    // thread of its own, or it would wait behind one that may never come back.
    if (shared->queue.size() <= (std::size_t) shared->idle || shared->threads >= shared->maxThreads)
    {
        shared->wake.notify_one();
        return true;
    }
    try
    {
        std::thread (run, shared).detach();
        ++shared->threads;
        ++*shared->running;
    }
    catch (...)
    {
        // No thread to be had: a running one takes the job later; with none it cannot run.
        if (shared->threads == 0)
        {
            shared->queue.pop_back();
            return false;
        }
    }
    return true;
}

std::shared_ptr<const std::atomic<int>> WorkerThreads::runningThreads() const
{
    return shared->running;
}

void WorkerThreads::run (std::shared_ptr<Shared> s)
{
    for (;;)
    {
        WorkerThreads::Job job;
        {
            std::unique_lock<std::mutex> guard (s->lock);
            ++s->idle;
            const bool woken = s->wake.wait_for (guard, WorkerThreads::idleLifetime,
                                                 [&s] { return s->ownerGone.load() || ! s->queue.empty(); });
            --s->idle;
            if (s->ownerGone || ! woken)
            {
                --s->threads;
                --*s->running;
                s->ended.notify_all();
                return;
            }
            job = std::move (s->queue.front());
            s->queue.pop_front();
        }
        try
        {
            job (s->ownerGone);
        }
        catch (...)
        {
            // A job answers its own failures; nothing may leave the thread.
        }
        job = nullptr; // its captures go before the thread waits again
    }
}
} // namespace tg
