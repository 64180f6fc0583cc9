#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tg
{
/** Seconds since the epoch on the wall clock, as `date +%s.%N` prints them. Any thread; never
    blocks and never allocates. */
double wallSeconds() noexcept;

/** One moment as the audio thread saw it: the wall clock and the host's position. */
struct ArmTracePoint
{
    double wall = 0.0;
    std::int64_t samples = -1;   // host timeline; -1 when the host gave none
    double ppq = -1.0;
};

/** An opt-in trace of one start at the bar, for telling a late host from a late plug-in: when
    the arm's message left the helper's socket and when the message thread handed it to the
    processor, the first block that saw it armed and the block that started the loop (with the
    host's position in each), and where the host's transport began rolling. The audio thread
    only stores into atomics; the message thread formats what is new and writes it out.
    Switched on by TG_ARM_TRACE (lines go to the standard error). */
class ArmTrace
{
public:
    explicit ArmTrace (bool enabled) noexcept : on (enabled) {}

    /** Whether TG_ARM_TRACE is set in the environment. */
    static bool enabledByEnvironment() noexcept;

    bool isEnabled() const noexcept { return on; }

    // Message thread.
    /** The wall time at which the message now being handled was read from the helper's socket. */
    void setIncomingFrameReadAt (double wall) noexcept { frameReadAt = wall; }
    /** An arm was handed to the processor (call before the processor's flag is raised). */
    void armReceived (double wall) noexcept;

    // Audio thread: atomics only, no waiting, no allocation.
    /** Every block: notes the block in which the transport began rolling. */
    void transportBlock (bool playing, std::int64_t samples, double ppq, double wall) noexcept;
    /** Every block that finds the loop armed: only the first one for each arm is kept. */
    void armedBlock (std::int64_t samples, double ppq, double wall) noexcept;
    /** The block that started an armed loop, at `samples` (the bar line's sample in the host). */
    void loopStarted (std::int64_t samples, double ppq, double wall) noexcept;

    /** Message thread: the lines for everything recorded since the last call, oldest first. */
    std::vector<std::string> takeNewLines();
    /** Message thread: writes those lines to the standard error when the trace is on. */
    void flush();

private:
    struct SharedPoint
    {
        std::atomic<double> wall { 0.0 };
        std::atomic<std::int64_t> samples { -1 };
        std::atomic<double> ppq { -1.0 };
        std::atomic<std::uint32_t> serial { 0 };   // published last, with release

        void store (std::uint32_t number, std::int64_t s, double p, double w) noexcept;
        ArmTracePoint load() const noexcept;
    };

    const bool on;
    std::atomic<std::uint32_t> armNumber { 0 };
    std::atomic<bool> wasPlaying { false };
    SharedPoint roll, armed, started;

    // Message thread only.
    double frameReadAt = 0.0;
    double receivedFrameReadAt = 0.0, receivedAt = 0.0;
    std::uint32_t rollsWritten = 0, receiptsWritten = 0, armedWritten = 0, startsWritten = 0;
};
} // namespace tg
