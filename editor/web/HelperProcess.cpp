#include "editor/web/HelperProcess.h"
#include "editor/web/HelperReaper.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

extern char** environ;

namespace tg::webhost
{
namespace
{
// Variables that would load foreign code into the helper or put GTK on the wrong
// display server (the embedding needs X11, whatever the desktop session runs).
bool keepInHelperEnvironment (const char* entry)
{
    for (const char* name : { "LD_PRELOAD=", "GTK_MODULES=", "GDK_BACKEND=" })
        if (std::strncmp (entry, name, std::strlen (name)) == 0)
            return false;
    return true;
}
} // namespace

juce::File findHelperExecutable()
{
    Dl_info info {};
    if (dladdr (reinterpret_cast<const void*> (&findHelperExecutable), &info) != 0 && info.dli_fname != nullptr)
    {
        const juce::File module (juce::File::getCurrentWorkingDirectory().getChildFile (info.dli_fname));
        return module.getSiblingFile (helperFileName);
    }
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (helperFileName);
}

HelperProcess::StartResult HelperProcess::start (const juce::File& executable, FrameCallback onFrame, ClosedCallback onClosed)
{
    if (! executable.existsAsFile())
        return { nullptr, "missing helper: " + executable.getFullPathName() };

    int sockets[2] = { -1, -1 };
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return { nullptr, juce::String ("socketpair failed: ") + juce::String (std::strerror (errno)) };

    // The helper's end must not already sit on 3, or dup2 would leave it close-on-exec.
    int childEnd = sockets[1];
    if (childEnd == 3)
    {
        childEnd = ::fcntl (sockets[1], F_DUPFD_CLOEXEC, 4);
        ::close (sockets[1]);
    }

    const auto path = executable.getFullPathName().toStdString();
    const auto parentPid = std::to_string (::getpid());
    std::vector<char*> argv { const_cast<char*> (path.c_str()),
                              const_cast<char*> ("--parent-pid"),
                              const_cast<char*> (parentPid.c_str()),
                              nullptr };

    std::vector<char*> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (keepInHelperEnvironment (*e))
            env.push_back (*e);
    static char x11Backend[] = "GDK_BACKEND=x11";
    env.push_back (x11Backend);
    env.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, childEnd, 3);
    posix_spawn_file_actions_addclosefrom_np (&actions, 4);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    // The host may block or ignore signals; the helper starts with the defaults.
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = ::posix_spawn (&pid, path.c_str(), &actions, &attributes, argv.data(), env.data());
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (childEnd);

    if (rc != 0)
    {
        ::close (sockets[0]);
        return { nullptr, "could not start " + executable.getFullPathName() + ": " + juce::String (std::strerror (rc)) };
    }

    // A helper that stops reading is given up after a while, and replaced.
    timeval timeout { deadAfterSeconds, 0 };
    ::setsockopt (sockets[0], SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));

    std::unique_ptr<HelperProcess> process (new HelperProcess (pid, sockets[0], std::move (onFrame), std::move (onClosed)));
    return { std::move (process), {} };
}

HelperProcess::HelperProcess (int pidIn, int fdIn, FrameCallback frameCallback, ClosedCallback closedCallback)
    : pid (pidIn), fd (fdIn), onFrame (std::move (frameCallback)), onClosed (std::move (closedCallback))
{
    reader = std::thread ([this] { readLoop(); });
    writer = std::thread ([this] { writeLoop(); });
}

HelperProcess::~HelperProcess()
{
    {
        std::lock_guard<std::mutex> lock (queueLock);
        closing = true;
        queue.clear();
    }
    queueChanged.notify_all();
    // The helper quits when its socket closes; this also wakes a writer stuck on a stalled
    // helper and the reader.
    ::shutdown (fd, SHUT_RDWR);
    if (writer.joinable())
        writer.join();
    if (reader.joinable())
        reader.join();
    ::close (fd);
    reapInBackground (pid, exitGraceMilliseconds);
}

bool HelperProcess::send (Frame frame)
{
    return enqueue (std::move (frame), false);
}

bool HelperProcess::sendEvent (Frame frame)
{
    return enqueue (std::move (frame), true);
}

bool HelperProcess::isStalled (std::uint32_t now) const
{
    return (writing || ! queue.empty()) && now - waitingSince > (std::uint32_t) stallMilliseconds;
}

bool HelperProcess::enqueue (Frame frame, bool droppable)
{
    {
        std::lock_guard<std::mutex> lock (queueLock);
        const auto now = juce::Time::getMillisecondCounter();
        if (broken || closing || (droppable && isStalled (now)))
        {
            if (droppable)
                ++droppedEvents;
            return false;
        }
        if (! writing && queue.empty())
            waitingSince = now;
        queue.push_back (std::move (frame));
    }
    queueChanged.notify_one();
    return true;
}

void HelperProcess::writeLoop()
{
    for (;;)
    {
        Frame frame;
        {
            std::unique_lock<std::mutex> lock (queueLock);
            writing = false;
            queueChanged.wait (lock, [this] { return closing || ! queue.empty(); });
            if (closing)
                return;
            frame = std::move (queue.front());
            queue.pop_front();
            writing = true;
        }

        std::string bytes;
        try
        {
            bytes = encodeFrame (frame);
        }
        catch (...)
        {
            bytes.clear(); // out of memory for this one frame; nothing may leave the thread
        }
        if (bytes.empty())
            continue; // too large to send; the connection itself stays usable
        if (! writeAll (bytes))
        {
            // A half-written frame leaves the stream unusable: the reader sees the end and
            // the owner starts a new helper.
            std::lock_guard<std::mutex> lock (queueLock);
            broken = true;
            writing = false;
            queue.clear();
            ::shutdown (fd, SHUT_RDWR);
            return;
        }
    }
}

bool HelperProcess::writeAll (const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        // Blocking, with the socket's send time-out: a helper that takes nothing for that
        // long is dead to us.
        const auto n = ::send (fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0)
        {
            done += (std::size_t) n;
            std::lock_guard<std::mutex> lock (queueLock);
            waitingSince = juce::Time::getMillisecondCounter();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

void HelperProcess::readLoop()
{
    try
    {
        FrameReader frames;
        std::vector<char> chunk (1 << 16);
        for (;;)
        {
            const auto n = ::recv (fd, chunk.data(), chunk.size(), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            frames.append (chunk.data(), (std::size_t) n);
            while (auto frame = frames.next())
                if (onFrame)
                    onFrame (std::move (*frame));
            if (frames.failed())
                break;
        }
    }
    catch (...)
    {
        // Out of memory for a frame: the stream cannot go on, the helper is replaced.
    }
    broken = true;
    try
    {
        if (onClosed)
            onClosed();
    }
    catch (...)
    {
    }
}
} // namespace tg::webhost
