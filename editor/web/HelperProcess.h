#pragma once

#include "editor/web/FrameCodec.h"

#include <juce_core/juce_core.h>
#include <atomic>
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
    or sends something unreadable. The owner moves them to its own thread. */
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

    static StartResult start (const juce::File& executable, FrameCallback onFrame, ClosedCallback onClosed);

    /** Closes the socket, waits briefly for the helper to leave and kills it otherwise;
        the helper is always reaped. */
    ~HelperProcess();

    /** Any thread. False once the helper no longer accepts data. */
    bool send (const Frame& frame);

    int getProcessId() const noexcept { return pid; }

    /** The helper's exit code once it has been reaped, -1 before or when unknown. */
    int getExitCode() const noexcept { return exitCode.load(); }

private:
    HelperProcess (int pid, int fd, FrameCallback, ClosedCallback);
    void readLoop();
    void reap (int graceMilliseconds);

    const int pid;
    const int fd;
    FrameCallback onFrame;
    ClosedCallback onClosed;
    std::mutex writeLock;
    std::atomic<bool> broken { false };
    std::atomic<int> exitCode { -1 };
    std::thread reader;

    JUCE_DECLARE_NON_COPYABLE (HelperProcess)
};
} // namespace tg::webhost
