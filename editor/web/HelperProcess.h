#pragma once

#include "editor/web/FrameCodec.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tg::webhost
{
/** File name of the web helper program that sits beside the binary showing the editor. */
inline constexpr const char* helperFileName = "tg-webhost";

/** The helper beside the module (plug-in or program) that contains this code; a
    non-existent file when there is none. */
juce::File findHelperExecutable();

/** One running helper process and its socket. Frames from the helper are handed to
    `onFrame` on a reader thread, and `onClosed` runs there once when the helper ends
    or sends something unreadable. The owner moves them to its own thread.

    Frames to the helper wait in a queue that a writer thread empties, so that no caller
    ever waits for the helper. */
class HelperProcess
{
public:
    using FrameCallback = std::function<void (Frame)>;
    using ClosedCallback = std::function<void()>;

    struct StartResult
    {
        std::unique_ptr<HelperProcess> process;
        juce::String error; // why it could not start, when `process` is null
    };

    /** A helper that has taken nothing for this long while data waits for it is stalled. */
    static constexpr int stallMilliseconds = 1000;
    /** A helper that takes nothing at all for this long is treated as dead. */
    static constexpr int deadAfterSeconds = 5;
    /** After its socket closes, the helper has this long to leave by itself. */
    static constexpr int exitGraceMilliseconds = 1500;

    static StartResult start (const juce::File& executable, FrameCallback onFrame, ClosedCallback onClosed);

    /** Closes the socket, which tells the helper to quit, without waiting for it: the
        helper is reaped in the background (and killed if it does not leave). */
    ~HelperProcess();

    /** Any thread, never waits. Queues a frame that must arrive (answers, navigation);
        false once the helper no longer accepts data. */
    bool send (Frame frame);

    /** Any thread, never waits. Queues one event for the page, or drops it (and counts
        it) when the helper is gone or stalled: events may be lost, the editor must not
        wait for them. */
    bool sendEvent (Frame frame);

    /** Events dropped because the helper was gone or stalled. */
    std::uint64_t getNumDroppedEvents() const noexcept { return droppedEvents.load(); }

    int getProcessId() const noexcept { return pid; }

private:
    HelperProcess (int pid, int fd, FrameCallback, ClosedCallback);
    bool enqueue (Frame frame, bool droppable);
    bool isStalled (std::uint32_t now) const;
    void readLoop();
    void writeLoop();
    bool writeAll (const std::string& bytes);

    const int pid;
    const int fd;
    FrameCallback onFrame;
    ClosedCallback onClosed;

    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<Frame> queue;          // guarded by queueLock
    bool writing = false;             // guarded by queueLock: a frame is on its way
    bool closing = false;             // guarded by queueLock
    std::uint32_t waitingSince = 0;   // guarded by queueLock: last progress while data waits

    std::atomic<bool> broken { false };
    std::atomic<std::uint64_t> droppedEvents { 0 };
    std::thread reader, writer;

    JUCE_DECLARE_NON_COPYABLE (HelperProcess)
};
} // namespace tg::webhost
