#include "editor/FileSystemPlace.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tg
{
namespace
{
std::vector<std::string_view> splitFields (std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size())
    {
        const auto end = std::min (line.find (' ', at), line.size());
        if (end > at)
            fields.push_back (line.substr (at, end - at));
        at = end + 1;
    }
    return fields;
}

std::optional<unsigned int> number (std::string_view digits)
{
    if (digits.empty() || digits.size() > 9)
        return std::nullopt;
    unsigned int value = 0;
    for (const char c : digits)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (unsigned int) (c - '0');
    }
    return value;
}

/** The kernel writes a space, tab, newline and backslash in a mount point as "\" and three
    octal digits, so that the line stays one line of space-separated fields. */
std::optional<PathBytes> unescapeMountPoint (std::string_view field)
{
    PathBytes out;
    for (std::size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] != '\\')
        {
            out += field[i];
            continue;
        }
        if (field.size() - i < 4)
            return std::nullopt;
        int value = 0;
        for (std::size_t k = 1; k <= 3; ++k)
        {
            const char c = field[i + k];
            if (c < '0' || c > '7')
                return std::nullopt;
            value = value * 8 + (c - '0');
        }
        if (value == 0 || value > 0xff)
            return std::nullopt;
        out += (char) value;
        i += 3;
    }
    return out;
}

/** The names of an absolute path in order, "." left out and ".." taking back the name before. */
std::vector<std::string_view> namesOf (std::string_view path)
{
    std::vector<std::string_view> names;
    std::size_t at = 0;
    while (at < path.size())
    {
        const auto end = std::min (path.find ('/', at), path.size());
        const auto name = path.substr (at, end - at);
        if (name == "..")
        {
            if (! names.empty())
                names.pop_back();
        }
        else if (! name.empty() && name != ".")
        {
            names.push_back (name);
        }
        at = end + 1;
    }
    return names;
}

bool startsWithNames (const std::vector<std::string_view>& path, const std::vector<std::string_view>& point)
{
    if (point.size() > path.size())
        return false;
    for (std::size_t i = 0; i < point.size(); ++i)
        if (path[i] != point[i])
            return false;
    return true;
}

/** This process's mount table, kept open so that the kernel can say when it changed: a read of
    /proc/self/mountinfo then shows a priority event to poll. */
class LiveMountTable
{
public:
    FileSystemPlace placeOf (std::string_view path)
    {
        std::lock_guard<std::mutex> guard (lock);
        if (! loaded || changed())
            reload();
        return table.placeOf (path);
    }

private:
    bool changed()
    {
        if (fd < 0)
            return false; // no table to watch: the one read last stands
        pollfd p { fd, POLLPRI, 0 };
        return ::poll (&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR)) != 0;
    }

    void reload()
    {
        if (fd < 0)
            fd = ::open ("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        std::string text;
        char piece[16384];
        if (::lseek (fd, 0, SEEK_SET) != 0)
            return;
        for (;;)
        {
            const auto n = ::read (fd, piece, sizeof piece);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append (piece, (std::size_t) n);
        }
        table = MountTable::fromMountInfo (text);
        loaded = true;
    }

    std::mutex lock;
    int fd = -1; // open for the life of the process
    bool loaded = false;
    MountTable table;
};
} // namespace

MountTable MountTable::fromMountInfo (std::string_view text)
{
    MountTable table;
    std::size_t at = 0;
    while (at < text.size())
    {
        const auto end = std::min (text.find ('\n', at), text.size());
        const auto fields = splitFields (text.substr (at, end - at));
        at = end + 1;
        if (fields.size() < 5)
            continue;
        const auto colon = fields[2].find (':');
        if (colon == std::string_view::npos)
            continue;
        const auto major = number (fields[2].substr (0, colon));
        const auto minor = number (fields[2].substr (colon + 1));
        auto point = unescapeMountPoint (fields[4]);
        if (! major.has_value() || ! minor.has_value() || ! point.has_value() || point->empty() || point->front() != '/')
            continue;
        table.mounts.push_back ({ std::move (*point), { (std::uint64_t) ::makedev (*major, *minor) } });
    }
    return table;
}

FileSystemPlace MountTable::placeOf (std::string_view path) const
{
    if (path.empty() || path.front() != '/')
        return {};
    const auto names = namesOf (path);
    FileSystemPlace found;
    std::size_t longest = 0;
    bool any = false;
    for (const auto& mount : mounts)
    {
        const auto point = namesOf (mount.point);
        // A later mount on the same point covers the earlier one.
        if (startsWithNames (names, point) && (! any || point.size() >= longest))
        {
            found = mount.place;
            longest = point.size();
            any = true;
        }
    }
    return found;
}

FileSystemPlace placeOfPath (std::string_view path)
{
    // Never destroyed: workers that outlive everything else may still ask.
    static auto* live = new LiveMountTable();
    return live->placeOf (path);
}
} // namespace tg
