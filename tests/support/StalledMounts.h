#pragma once

#include "editor/FileSystemPlace.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace tg::test
{
/** This machine's mount table with each of `folders` as a mount of its own on top: what a
    network mount looks like to whoever places jobs by the file system they touch. Files
    in such a folder stay where they are; only their place differs. */
inline PlaceFinder standInMounts (const std::vector<juce::File>& folders)
{
    // Read to its end, whatever length the kernel gives such a file.
    std::ifstream in ("/proc/self/mountinfo");
    std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    unsigned int minor = 1;
    for (const auto& folder : folders)
    {
        std::string point;
        for (const char c : folder.getFullPathName().toStdString())
        {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
            {
                char escaped[8];
                std::snprintf (escaped, sizeof escaped, "\\%03o", (unsigned) (unsigned char) c);
                point += escaped;
            }
            else
            {
                point += c;
            }
        }
        // A major number no real device of a test machine has.
        text += "9999 1 4000:" + std::to_string (minor++) + " / " + point + " rw - fuse.stand-in stand-in rw\n";
    }
    auto table = std::make_shared<MountTable> (MountTable::fromMountInfo (text));
    return [table] (std::string_view path) { return table->placeOf (path); };
}

/** A real mount whose file system stops answering: a FUSE mount whose daemon (the test)
    answers the kernel's greeting and then nothing, so every call into it (a look at a file,
    a listing, a create) waits until `answerAgain` ends the connection, after which each
    fails at once. The test sees each call arrive (`awaitCall`). Only where this user may
    mount file systems; `mounted()` says whether it could be made. While it lives, nothing
    but the test should look into `folder`. */
struct UnansweringMount
{
    explicit UnansweringMount (const juce::File& where) : folder (where)
    {
        folder.createDirectory();
        const int device = ::open ("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (device < 0)
            return;
        const auto options = "fd=" + std::to_string (device) + ",rootmode=40000,user_id=" + std::to_string (::getuid())
                             + ",group_id=" + std::to_string (::getgid());
        if (::mount ("tg-unanswering", folder.getFullPathName().toRawUTF8(), "fuse.tg-unanswering", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        {
            ::close (device);
            return;
        }
        fd = device;
        isMounted = true;
        if (! greet())
        {
            answerAgain();
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
            isMounted = false;
        }
    }

    ~UnansweringMount()
    {
        answerAgain();
        if (isMounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        ::rmdir (folder.getFullPathName().toRawUTF8());
    }

    bool mounted() const noexcept { return isMounted; }

    /** Waits until a call reaches the file system (and is left waiting there). */
    bool awaitCall (int timeoutMs = 15000)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            const int f = fd.load();
            if (f < 0)
                return false;
            pollfd p { f, POLLIN, 0 };
            if (::poll (&p, 1, 20) == 1 && (p.revents & POLLIN) != 0 && ::read (f, request.data(), request.size()) > 0)
                return true;
        }
        return false;
    }

    /** Every call waiting in the mount returns, failing, and every later one fails at once.
        Any thread. */
    void answerAgain()
    {
        if (const int f = fd.exchange (-1); f >= 0)
            ::close (f);
    }

    juce::File folder;
    std::atomic<int> fd { -1 };
    bool isMounted = false;

private:
    /** Answers the kernel's first request, which opens the connection, with the oldest
        protocol that every kernel still speaks. */
    bool greet()
    {
        if (! awaitCall (5000))
            return false;
        fuse_in_header in {};
        std::memcpy (&in, request.data(), sizeof in);
        if (in.opcode != FUSE_INIT)
            return false;
        struct
        {
            fuse_out_header header;
            std::uint32_t major, minor, maxReadahead, flags;
            std::uint16_t maxBackground, congestionThreshold;
            std::uint32_t maxWrite;
        } reply {};
        static_assert (sizeof reply == sizeof (fuse_out_header) + FUSE_COMPAT_22_INIT_OUT_SIZE);
        fuse_init_in init {};
        std::memcpy (&init, request.data() + sizeof in, std::min (sizeof init, request.size() - sizeof in));
        reply.header.len = sizeof reply;
        reply.header.unique = in.unique;
        reply.major = FUSE_KERNEL_VERSION;
        reply.minor = 22;
        reply.maxReadahead = init.max_readahead;
        reply.maxBackground = 16;
        reply.congestionThreshold = 12;
        reply.maxWrite = 4096;
        return ::write (fd.load(), &reply, sizeof reply) == (ssize_t) sizeof reply;
    }

    std::vector<char> request = std::vector<char> (1 << 17);
};
} // namespace tg::test
