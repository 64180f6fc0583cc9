#include "editor/FileWrites.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tg
{
bool writeNewFile (const juce::File& file, const juce::MemoryBlock& bytes, int permissions)
{
    if (bytes.isEmpty())
        return false;
    const auto path = file.getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode_t) permissions);
    if (fd < 0)
        return false;

    const auto* data = static_cast<const char*> (bytes.getData());
    std::size_t written = 0;
    bool ok = true;
    while (written < bytes.getSize())
    {
        const auto n = ::write (fd, data + written, bytes.getSize() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = false;
            break;
        }
        written += (std::size_t) n;
    }
    // A full disk may only show when the file is closed.
    if (::close (fd) != 0)
        ok = false;
    if (! ok)
        ::unlink (path.toRawUTF8());
    return ok;
}

bool replaceFileWith (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty() || file == juce::File() || file.isDirectory() || ! file.getParentDirectory().isDirectory())
        return false;
    // The framework's own replacement does not check its write, so a full disk would put a
    // cut-off file in place of the user's; this one moves the copy over only once it is whole.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto temp = file.getSiblingFile ("." + file.getFileNameWithoutExtension() + "_temp"
                                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                                               + file.getFileExtension());
        if (! writeNewFile (temp, bytes))
        {
            if (temp.existsAsFile() || temp.isSymbolicLink())
                continue; // a name taken by chance
            return false;
        }
        if (::rename (temp.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0)
            return true;
        ::unlink (temp.getFullPathName().toRawUTF8());
        return false;
    }
    return false;
}
} // namespace tg
