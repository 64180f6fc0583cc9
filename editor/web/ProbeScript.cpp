#include "editor/web/ProbeScript.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tg::webhost
{
std::optional<std::string> readProbeScript (const char* path)
{
    constexpr off_t largestScript = 1 << 20;
    const int fd = ::open (path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    // Code that runs with the page's bridge: only from a file of this user that no one else can change.
    struct stat st {};
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode) || st.st_uid != getuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0
        || st.st_size > largestScript)
    {
        ::close (fd);
        return std::nullopt;
    }
    std::string text ((std::size_t) st.st_size, '\0');
    std::size_t done = 0;
    while (done < text.size())
    {
        const auto n = ::read (fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (std::size_t) n;
    }
    ::close (fd);
    if (done != text.size())
        return std::nullopt;
    return text;
}
} // namespace tg::webhost
