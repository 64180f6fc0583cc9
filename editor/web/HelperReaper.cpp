#include "editor/web/HelperReaper.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>
#include <sys/wait.h>

namespace tg::webhost
{
namespace
{
using Clock = std::chrono::steady_clock;

bool reapedNow (int pid)
{
    int status = 0;
    const auto r = ::waitpid (pid, &status, WNOHANG);
    // ECHILD: someone else reaped it, or the host ignores SIGCHLD and the system did.
    return r == pid || (r < 0 && errno != EINTR);
}

void killAndReap (int pid)
{
    ::kill (pid, SIGKILL);
    int status = 0;
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
}

/** One thread at a time, only while there is something to wait for: a plug-in that is
    unloaded must leave no thread of its own running. */
class Reaper
{
public:
    ~Reaper()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        changed.notify_all();
        if (worker.joinable())
            worker.join();
        for (const auto& e : entries)
            if (! reapedNow (e.pid))
                killAndReap (e.pid);
    }

    void add (int pid, int graceMilliseconds)
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (stopping)
        {
            killAndReap (pid);
            return;
        }
        entries.push_back ({ pid, Clock::now() + std::chrono::milliseconds (graceMilliseconds) });
        if (! running)
        {
            if (worker.joinable())
                worker.join(); // the previous run has ended, or is about to
            running = true;
            worker = std::thread ([this] { run(); });
        }
        changed.notify_all();
    }

    int size()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return (int) entries.size();
    }

private:
    struct Entry
    {
        int pid;
        Clock::time_point deadline;
    };

    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (! stopping && ! entries.empty())
        {
            const auto now = Clock::now();
            for (auto it = entries.begin(); it != entries.end();)
            {
                if (reapedNow (it->pid))
                    it = entries.erase (it);
                else if (now >= it->deadline)
                {
                    killAndReap (it->pid); // dies at once: SIGKILL cannot be caught
                    it = entries.erase (it);
                }
                else
                    ++it;
            }
            changed.wait_for (lock, std::chrono::milliseconds (10));
        }
        running = false;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries;
    std::thread worker;
    bool running = false;
    bool stopping = false;
};

Reaper& reaper()
{
    static Reaper instance;
    return instance;
}
} // namespace

void reapInBackground (int pid, int graceMilliseconds)
{
    if (pid > 0)
        reaper().add (pid, graceMilliseconds);
}

int numHelpersBeingReaped()
{
    return reaper().size();
}
} // namespace tg::webhost
