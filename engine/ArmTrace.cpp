/*
 * Collects a timing trace of an armed loop start across two threads. The message thread stores
 * when an arm's message was read and handed on, then bumps armNumber. The audio thread publishes
 * the transport's roll, the first armed block and the loop start into three SharedPoint slots,
 * each tagged with a serial that is stored last. takeNewLines compares each serial with the last
 * one it wrote and formats a line only for what changed, so only the latest event of each kind
 * between two calls is reported. Every recorder returns at once when the trace is off.
 */
#include "engine/ArmTrace.h"

#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace tg
{
double wallSeconds() noexcept
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // Whole microseconds scaled to seconds: 2 500 000 µs gives 2.5.
    return (double) std::chrono::duration_cast<std::chrono::microseconds> (since).count() / 1.0e6;
}

bool ArmTrace::enabledByEnvironment() noexcept
{
    return std::getenv ("TG_ARM_TRACE") != nullptr;
}

void ArmTrace::SharedPoint::store (std::uint32_t number, std::int64_t s, double p, double w) noexcept
{
    wall.store (w, std::memory_order_relaxed);
    samples.store (s, std::memory_order_relaxed);
    ppq.store (p, std::memory_order_relaxed);
    // The release on the serial, stored after the relaxed fields, lets a reader that acquires the
    // serial see those fields.
    serial.store (number, std::memory_order_release);
}

ArmTracePoint ArmTrace::SharedPoint::load() const noexcept
{
    // Read after the serial (acquire): a later arm could overwrite the fields while they are
    // read, but arms come seconds apart and every tick writes what it read at once.
    return { wall.load (std::memory_order_relaxed), samples.load (std::memory_order_relaxed),
             ppq.load (std::memory_order_relaxed) };
}

void ArmTrace::armReceived (double wall) noexcept
{
    if (! on)
        return;
    // The read time is copied here so that a later message's setIncomingFrameReadAt cannot change
    // what this arm's line reports.
    receivedFrameReadAt = frameReadAt;
    receivedAt = wall;
    armNumber.fetch_add (1, std::memory_order_release);
}

void ArmTrace::transportBlock (bool playing, std::int64_t samples, double ppq, double wall) noexcept
{
    if (! on)
        return;
    // Only a stopped-to-playing edge is recorded, and each roll raises the serial by one so the
    // writer sees it as new.
    if (playing && ! wasPlaying.load (std::memory_order_relaxed))
        roll.store (roll.serial.load (std::memory_order_relaxed) + 1, samples, ppq, wall);
    wasPlaying.store (playing, std::memory_order_relaxed);
}

void ArmTrace::armedBlock (std::int64_t samples, double ppq, double wall) noexcept
{
    if (! on)
        return;
    const auto number = armNumber.load (std::memory_order_acquire);
    // Later armed blocks of the same arm find the serial already equal and are skipped. Before any
    // arm both are 0, so nothing is stored.
    if (armed.serial.load (std::memory_order_relaxed) != number)
        armed.store (number, samples, ppq, wall);
}

void ArmTrace::loopStarted (std::int64_t samples, double ppq, double wall) noexcept
{
    if (! on)
        return;
    // Stored on every call and tagged with the current arm, so a restart under the same arm still
    // counts as new only if the serial changes.
    started.store (armNumber.load (std::memory_order_acquire), samples, ppq, wall);
}

namespace
{
std::string format (const char* pattern, ...)
{
    char text[256];
    va_list args;
    va_start (args, pattern);
    // vsnprintf cuts anything past 255 characters and always ends the text.
    std::vsnprintf (text, sizeof (text), pattern, args);
    va_end (args);
    return text;
}
} // namespace

std::vector<std::string> ArmTrace::takeNewLines()
{
    std::vector<std::string> lines;
    if (! on)
        return lines;

    // Both counters start at 0, so nothing is written until the first roll.
    if (const auto n = roll.serial.load (std::memory_order_acquire); n != rollsWritten)
    {
        rollsWritten = n;
        const auto p = roll.load();
        lines.push_back (format ("tg-armtrace: transport rolled wall=%.6f samples=%" PRId64 " ppq=%.4f", p.wall, p.samples, p.ppq));
    }
    if (const auto n = armNumber.load (std::memory_order_acquire); n != receiptsWritten)
    {
        receiptsWritten = n;
        // If the message was read at 10.000 s and handed on at 10.0125 s, the line shows 12.5 ms
        // later.
        lines.push_back (format ("tg-armtrace: arm %u read from the page's socket wall=%.6f handed to the processor wall=%.6f (%.1f ms later)",
                                 n, receivedFrameReadAt, receivedAt, (receivedAt - receivedFrameReadAt) * 1000.0));
    }
    if (const auto n = armed.serial.load (std::memory_order_acquire); n != armedWritten)
    {
        armedWritten = n;
        const auto p = armed.load();
        lines.push_back (format ("tg-armtrace: arm %u first armed block wall=%.6f samples=%" PRId64 " ppq=%.4f", n, p.wall, p.samples, p.ppq));
    }
    if (const auto n = started.serial.load (std::memory_order_acquire); n != startsWritten)
    {
        startsWritten = n;
        const auto p = started.load();
        lines.push_back (format ("tg-armtrace: arm %u loop started wall=%.6f samples=%" PRId64 " ppq=%.4f", n, p.wall, p.samples, p.ppq));
    }
    return lines;
}

void ArmTrace::flush()
{
    // When the trace is off, takeNewLines returns nothing, so nothing is printed.
    for (const auto& line : takeNewLines())
        std::fprintf (stderr, "%s\n", line.c_str());
    if (on)
        std::fflush (stderr);
}
} // namespace tg
