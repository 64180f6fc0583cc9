#pragma once

#include "editor/FileSystemPlace.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <fcntl.h>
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

/** A real mount whose file system never answers: a FUSE mount whose daemon never replies, so
    every call into it (a look at a file, a listing, a create) waits until `answerAgain`
    ends the connection, after which each fails at once. Only where this user may mount
    file systems; `mounted()` says whether it could be made. While it lives, nothing but the
    test should look into `folder`. */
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
    }

    ~UnansweringMount()
    {
        answerAgain();
        if (isMounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        ::rmdir (folder.getFullPathName().toRawUTF8());
    }

    bool mounted() const noexcept { return isMounted; }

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
};
} // namespace tg::test
