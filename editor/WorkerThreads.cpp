#include "editor/WorkerThreads.h"

#include <condition_variable>
#include <deque>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tg
{
struct WorkerThreads::Adder::Shared
{
    explicit Shared (Bounds b) : bounds (b) {}

    struct Waiting
    {
        std::uint64_t order = 0;
        Job job;
    };

    struct PlaceJobs
    {
        std::deque<Waiting> waiting;
        int running = 0;
    };

    /** Jobs that may start now: the ones whose place has a thread to spare. */
    std::size_t startable() const
    {
        std::size_t n = 0;
        for (const auto& [place, jobs] : places)
            n += std::min (jobs.waiting.size(), (std::size_t) std::max (0, bounds.perPlace - jobs.running));
        return n;
    }

    /** The job added first among those that may start, counted as running in its place. */
    bool takeNext (Place& place, Job& job)
    {
        auto best = places.end();
        for (auto it = places.begin(); it != places.end(); ++it)
            if (! it->second.waiting.empty() && it->second.running < bounds.perPlace
                && (best == places.end() || it->second.waiting.front().order < best->second.waiting.front().order))
                best = it;
        if (best == places.end())
            return false;
        place = best->first;
        job = std::move (best->second.waiting.front().job);
        best->second.waiting.pop_front();
        ++best->second.running;
        return true;
    }

    void finished (Place place)
    {
        const auto it = places.find (place);
        if (it == places.end())
            return;
        --it->second.running;
        if (it->second.running == 0 && it->second.waiting.empty())
            places.erase (it); // a place is kept only while it has jobs
    }

    std::mutex lock;
    std::condition_variable wake;  // a job may start, or the owner went
    std::condition_variable ended; // a thread ended
    std::map<Place, PlaceJobs> places;
    std::uint64_t added = 0;
    OwnerGone ownerGone { false };
    const Bounds bounds;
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

WorkerThreads::Bounds sane (WorkerThreads::Bounds b)
{
    b.threads = std::max (1, b.threads);
    b.perPlace = std::clamp (b.perPlace, 1, b.threads);
    return b;
}
} // namespace

WorkerThreads::WorkerThreads (int maxThreads) : WorkerThreads (Bounds { maxThreads, maxThreads, false }) {}

WorkerThreads::WorkerThreads (Bounds bounds) : shared (std::make_shared<Shared> (sane (bounds))) {}

WorkerThreads::~WorkerThreads()
{
    std::vector<Job> dropped;
    bool outlived = false;
    {
        std::unique_lock<std::mutex> guard (shared->lock);
        shared->ownerGone = true;
        if (! shared->bounds.finishQueued)
        {
            for (auto it = shared->places.begin(); it != shared->places.end();)
            {
                for (auto& w : it->second.waiting)
                    dropped.push_back (std::move (w.job));
                it->second.waiting.clear();
                it = it->second.running == 0 ? shared->places.erase (it) : std::next (it);
            }
        }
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
    return addTo (shared, {}, std::move (job));
}

bool WorkerThreads::add (Place place, Job job)
{
    return addTo (shared, place, std::move (job));
}

bool WorkerThreads::add (const PathBytes& path, const PlaceFinder& placeOf, Job job)
{
    return adder().add (path, placeOf, std::move (job));
}

WorkerThreads::Job WorkerThreads::followingLinks (Adder next, PathBytes path, Place here, PlaceFinder placeOf, Job job, int step)
{
    return [next, path = std::move (path), here, placeOf, job = std::move (job), step] (const OwnerGone& ownerGone)
    {
        // Each step moves on to another place; a chain of links between places ends as the
        // kernel would end it.
        constexpr int mostSteps = 40;
        PathLead lead;
        try
        {
            lead = followLinksWithin (path, here, placeOf);
        }
        catch (...)
        {
            lead.settled = true;
        }
        if (lead.settled || step >= mostSteps)
            job (ownerGone);
        else // refused only once the owner has gone and its queued jobs are dropped
            next.add (lead.place, followingLinks (next, lead.path, lead.place, placeOf, job, step + 1));
    };
}

WorkerThreads::Adder WorkerThreads::adder() const
{
    Adder a;
    a.shared = shared;
    return a;
}

bool WorkerThreads::Adder::add (Place place, Job job) const
{
    return shared != nullptr && WorkerThreads::addTo (shared, place, std::move (job));
}

bool WorkerThreads::Adder::add (const PathBytes& path, const PlaceFinder& placeOf, Job job) const
{
    const auto here = placeOf (path);
    return add (here, WorkerThreads::followingLinks (*this, path, here, placeOf, std::move (job), 0));
}

bool WorkerThreads::addTo (const std::shared_ptr<Shared>& s, Place place, Job job)
{
    std::unique_lock<std::mutex> guard (s->lock);
    if (s->ownerGone && ! s->bounds.finishQueued)
        return false;
    auto& jobs = s->places[place];
    jobs.waiting.push_back ({ s->added++, std::move (job) });
    // Idle threads take what may start; a job more than they can take gets a thread of its
    // own while the bound allows, or it would wait behind one that may never come back.
    if (s->startable() <= (std::size_t) s->idle || s->threads >= s->bounds.threads)
    {
        s->wake.notify_one();
        return true;
    }
    try
    {
        std::thread (run, s).detach();
        // Idle from the start, so that the next job added before it takes this one does not
        // start another thread for the same job.
        ++s->idle;
        ++s->threads;
        ++*s->running;
    }
    catch (...)
    {
        // No thread to be had: a running one takes the job later; with none it cannot run.
        if (s->threads == 0)
        {
            auto unwanted = std::move (jobs.waiting.back().job);
            jobs.waiting.pop_back();
            if (jobs.waiting.empty() && jobs.running == 0)
                s->places.erase (place);
            guard.unlock(); // its captures go outside the lock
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
    // Counted idle by whoever started it, and again after each job.
    std::unique_lock<std::mutex> guard (s->lock);
    for (;;)
    {
        s->wake.wait_for (guard, WorkerThreads::idleLifetime, [&s] { return s->ownerGone.load() || s->startable() > 0; });
        --s->idle;
        Place place;
        Job job;
        // After the owner went, only jobs kept to be finished are left to take.
        if (! s->takeNext (place, job))
        {
            --s->threads;
            --*s->running;
            s->ended.notify_all();
            return;
        }
        guard.unlock();
        try
        {
            job (s->ownerGone);
        }
        catch (...)
        {
            // A job answers its own failures; nothing may leave the thread.
        }
        job = nullptr; // its captures go before the lock is taken again
        guard.lock();
        s->finished (place);
        ++s->idle;
    }
}
} // namespace tg
