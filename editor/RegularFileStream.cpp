/*
 * Opens a file as a read stream only when it is a regular file, without waiting on a pipe or
 * device. On Windows it checks that the bytes are UTF-8 and then uses the framework's file stream.
 * Elsewhere it opens a descriptor with POSIX calls, checks the opened object's type again with
 * fstat, and wraps it in DescriptorStream, which owns and closes the descriptor.
 * openSameRegularFile also walks the path one folder at a time without following links, and
 * compares the device, inode and size with a recorded identity.
 */
#include "editor/RegularFileStream.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace tg
{
#if JUCE_WINDOWS
std::unique_ptr<juce::InputStream> openRegularFile (const PathBytes& path)
{
    const auto file = fileOf (path);
    // Bytes that are not UTF-8 cannot be named through the framework's file here, so they are
    // refused.
    if (! file.has_value() || ! file->existsAsFile())
        return nullptr;
    auto stream = std::make_unique<juce::FileInputStream> (*file);
    return stream->openedOk() ? std::move (stream) : nullptr;
}
#else
namespace
{
class DescriptorStream : public juce::InputStream
{
public:
    DescriptorStream (int descriptor, juce::int64 length) : fd (descriptor), size (length) {}
    // The stream takes over the descriptor and closes it once, when it is destroyed.
    ~DescriptorStream() override { ::close (fd); }

    // The length is fixed when the stream is made, so later growth of the file is not reported.
    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return atEnd; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // On a failed seek the position and the end flag stay as they were.
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return false;
        position = newPosition;
        // A successful seek clears the end flag, so reading can resume after the end was reached.
        atEnd = false;
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        if (maxBytes <= 0)
            return 0;
        for (;;)
        {
            const auto n = ::read (fd, destination, (size_t) maxBytes);
            // A read that a signal interrupts is retried rather than taken as the end.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                atEnd = true;
                // End of file returns 0 and an error returns -1, and both mark the stream
                // exhausted.
                return n < 0 ? -1 : 0;
            }
            position += n;
            return (int) n;
        }
    }

private:
    int fd;
    juce::int64 size, position = 0;
    bool atEnd = false;
};
} // namespace

std::unique_ptr<juce::InputStream> openRegularFile (const PathBytes& path)
{
    struct stat before {};
    // This first check goes by the path and follows links; an empty path is refused before any
    // system call.
    if (path.empty() || ::stat (path.c_str(), &before) != 0 || ! S_ISREG (before.st_mode))
        return nullptr;
    // Non-blocking, so that a pipe swapped in after the check still cannot hold the open up.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat opened {};
    // This check looks at the object actually opened, so a pipe swapped in after the stat is still
    // refused.
    if (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode))
    {
        ::close (fd);
        return nullptr;
    }
    return std::make_unique<DescriptorStream> (fd, (juce::int64) opened.st_size);
}

std::unique_ptr<juce::InputStream> openSameRegularFile (const PathBytes& path, const FileIdentity& expected)
{
    // Only an absolute path with at least one character after the leading "/" is walked.
    if (path.size() < 2 || path[0] != '/')
        return nullptr;
    // One folder at a time from the root, none of them a link: O_NOFOLLOW alone would only
    // keep the last name from being one.
    int folder = ::open ("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t start = 1;
    for (;;)
    {
        if (folder < 0)
            return nullptr;
        const auto slash = path.find ('/', start);
        const auto name = path.substr (start, slash == PathBytes::npos ? PathBytes::npos : slash - start);
        // Empty names (from "//" or a closing "/"), "." and ".." are refused, so "/a//b" and
        // "/a/../b" fail.
        if (name.empty() || name == "." || name == "..")
        {
            ::close (folder);
            return nullptr;
        }
        if (slash == PathBytes::npos)
        {
            // With O_NOFOLLOW, a link as the last name makes the open fail.
            const int fd = ::openat (folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
            ::close (folder);
            if (fd < 0)
                return nullptr;
            struct stat opened {};
            // A mismatch in any of type, device, inode or size refuses the file, so a replaced
            // file of equal size still differs by inode.
            if (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode) || (std::uint64_t) opened.st_dev != expected.device
                || (std::uint64_t) opened.st_ino != expected.inode || (juce::int64) opened.st_size != expected.size)
            {
                ::close (fd);
                return nullptr;
            }
            return std::make_unique<DescriptorStream> (fd, expected.size);
        }
        // A folder that is a link, or a name that is not a folder, gives -1, which the check at
        // the top of the loop turns into nullptr.
        const int next = ::openat (folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close (folder);
        folder = next;
        start = slash + 1;
    }
}
#endif
} // namespace tg
