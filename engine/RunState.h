#pragma once

#include <atomic>
#include <cstdint>

namespace tg
{
/** Whether something runs (an audition source, a capture) and where it stands, shared by the
    message thread, which starts and stops it, and an audio thread, which moves it on.

    A start or a stop always wins over an audio step that overlaps it: the audio thread takes a
    `Snapshot`, does its work, then writes its new position back, ends the run or starts it only
    if nothing has changed since the snapshot (compare-and-swap; a change counter in the control
    word tells a restart from the run it replaced). Lock-free on both sides. */
template <typename Position>
class RunState
{
public:
    struct Snapshot
    {
        std::uint64_t control;
        Position position;
        bool running() const noexcept { return (control & runningBit) != 0; }
    };

    //==============================================================================
    // Message thread.

    /** The position goes first, so an audio step that sees the new run also sees where it starts. */
    void start (Position at) noexcept
    {
        position.store (at);
        change (true);
    }

    void stop() noexcept { change (false); }

    /** Stops and moves the position; only while no audio step can run (storage being replaced). */
    void reset (Position at) noexcept
    {
        change (false);
        position.store (at);
    }

    //==============================================================================
    // Any thread.
    bool isRunning() const noexcept { return (control.load() & runningBit) != 0; }
    Position getPosition() const noexcept { return position.load(); }

    //==============================================================================
    // The audio thread (or whichever thread steps the run, one at a time).

    /** Control word first: a snapshot that shows a run always holds that run's start position or later. */
    Snapshot read() const noexcept
    {
        const auto c = control.load();
        return { c, position.load() };
    }

    /** Moves the position on from the snapshot's; false (and nothing written) when a start moved it meanwhile. */
    bool advance (const Snapshot& from, Position to) noexcept
    {
        auto expected = from.position;
        return position.compare_exchange_strong (expected, to);
    }

    /** Ends the run the snapshot saw; false when it was started or stopped again meanwhile. */
    bool finish (const Snapshot& from) noexcept
    {
        auto expected = from.control;
        return control.compare_exchange_strong (expected, from.control & ~runningBit);
    }

    /** Starts a run at `at` unless a start or a stop came after the snapshot (that one wins). */
    bool startFrom (const Snapshot& from, Position at) noexcept
    {
        if (! advance (from, at))
            return false;
        auto expected = from.control;
        return control.compare_exchange_strong (expected, next (from.control, true));
    }

private:
    static constexpr std::uint64_t runningBit = 1;

    static std::uint64_t next (std::uint64_t control, bool run) noexcept
    {
        return (((control >> 1) + 1) << 1) | (run ? runningBit : 0);
    }

    void change (bool run) noexcept
    {
        auto c = control.load();
        while (! control.compare_exchange_weak (c, next (c, run)))
        {
        }
    }

    std::atomic<std::uint64_t> control { 0 };   // changes counted above bit 0; bit 0: running
    std::atomic<Position> position { Position {} };

    // The audio thread never waits, so neither word may hide a lock.
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<Position>::is_always_lock_free);
};
} // namespace tg
