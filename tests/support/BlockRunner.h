#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace tg::test
{
/** Stands in for a host's audio thread: runs `block` over and over on its own thread until
    destroyed, counting the blocks it has finished. */
class BlockRunner
{
public:
    explicit BlockRunner (std::function<void()> block)
        : thread ([this, b = std::move (block)] {
              while (! quit.load())
              {
                  b();
                  finished.fetch_add (1);
              }
          })
    {
    }

    ~BlockRunner()
    {
        quit.store (true);
        thread.join();
    }

    long finishedBlocks() const noexcept { return finished.load(); }

    /** Waits until `count` more blocks have finished. */
    void waitBlocks (long count) const
    {
        const long target = finished.load() + count;
        while (finished.load() < target)
            std::this_thread::yield();
    }

private:
    std::atomic<bool> quit { false };
    std::atomic<long> finished { 0 };
    std::thread thread;
};
} // namespace tg::test
