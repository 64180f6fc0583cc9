#include "editor/web/HelperProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tg::webhost
{
namespace
{
constexpr int sendTimeoutSeconds = 5;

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

    // A helper that stops reading must not stall the editor: sends give up after a while.
    timeval timeout { sendTimeoutSeconds, 0 };
    ::setsockopt (sockets[0], SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));

    std::unique_ptr<HelperProcess> process (new HelperProcess (pid, sockets[0], std::move (onFrame), std::move (onClosed)));
    return { std::move (process), {} };
}

HelperProcess::HelperProcess (int pidIn, int fdIn, FrameCallback frameCallback, ClosedCallback closedCallback)
    : pid (pidIn), fd (fdIn), onFrame (std::move (frameCallback)), onClosed (std::move (closedCallback))
{
    reader = std::thread ([this] { readLoop(); });
}

HelperProcess::~HelperProcess()
{
    if (! broken.exchange (true))
    {
        Frame quit;
        quit.type = FrameType::quit;
        const auto bytes = encodeFrame (quit);
        std::lock_guard<std::mutex> lock (writeLock);
        ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::shutdown (fd, SHUT_RDWR); // wakes the reader
    if (reader.joinable())
        reader.join();
    ::close (fd);
    reap (1500);
}

void HelperProcess::reap (int graceMilliseconds)
{
    // waitpid is called even when the host ignores SIGCHLD; then it reports ECHILD.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) graceMilliseconds;
    for (;;)
    {
        int status = 0;
        const auto r = ::waitpid (pid, &status, WNOHANG);
        if (r == pid)
        {
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            return;
        }
        if (r < 0 && errno != EINTR)
            return;
        if (juce::Time::getMillisecondCounter() >= deadline)
            break;
        juce::Thread::sleep (5);
    }
    ::kill (pid, SIGKILL);
    int status = 0;
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
    exitCode = 128 + SIGKILL;
}

bool HelperProcess::send (const Frame& frame)
{
    if (broken)
        return false;

    const auto bytes = encodeFrame (frame);
    if (bytes.empty())
        return false; // too large to send; the connection itself stays usable

    std::lock_guard<std::mutex> lock (writeLock);
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const auto n = ::send (fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0)
        {
            done += (std::size_t) n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Time-out or a dead peer: a half-written frame leaves the stream unusable.
        broken = true;
        ::shutdown (fd, SHUT_RDWR);
        return false;
    }
    return true;
}

void HelperProcess::readLoop()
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
    broken = true;
    if (onClosed)
        onClosed();
}
} // namespace tg::webhost
