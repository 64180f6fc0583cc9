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
    ~DescriptorStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return atEnd; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return false;
        position = newPosition;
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
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                atEnd = true;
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
    if (path.empty() || ::stat (path.c_str(), &before) != 0 || ! S_ISREG (before.st_mode))
        return nullptr;
    // Non-blocking, so that a pipe swapped in after the check still cannot hold the open up.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat opened {};
    if (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode))
    {
        ::close (fd);
        return nullptr;
    }
    return std::make_unique<DescriptorStream> (fd, (juce::int64) opened.st_size);
}
#endif
} // namespace tg
