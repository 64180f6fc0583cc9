#include "editor/FileSystemPlace.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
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

/** Puts the names of `path` on `names` so that its first name is the last element. */
void pushNames (std::string_view path, std::vector<std::string>& names)
{
    std::size_t end = path.size();
    while (end > 0)
    {
        const auto slash = path.rfind ('/', end - 1);
        const auto start = slash == std::string_view::npos ? 0 : slash + 1;
        if (end > start)
            names.emplace_back (path.substr (start, end - start));
        if (slash == std::string_view::npos)
            break;
        end = slash;
    }
}

PathBytes joined (const PathBytes& walked, const std::vector<std::string>& rest)
{
    auto out = walked;
    for (auto it = rest.rbegin(); it != rest.rend(); ++it)
        out += "/" + *it;
    return out.empty() ? PathBytes ("/") : out;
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

PathLead followLinksWithin (const PathBytes& path, FileSystemPlace here, const PlaceFinder& placeOf)
{
    if (path.empty() || path.front() != '/')
        return { path, here, true };
    constexpr int mostLinks = 40; // as many as the kernel follows in one path
    int links = 0;
    std::vector<std::string> rest; // the names still to walk, the next one last
    pushNames (path, rest);
    PathBytes walked;              // links followed; empty for the root
    while (! rest.empty())
    {
        const auto name = rest.back();
        if (name == "." || name == "..")
        {
            // After the links before it are followed, ".." takes back a name that really is there.
            if (name == "..")
                walked.resize (walked.rfind ('/') == PathBytes::npos ? 0 : walked.rfind ('/'));
            rest.pop_back();
            continue;
        }
        // Where the path now leads, as written from here on: names on the way to it are
        // looked at from here, even those of the mounts it lies below.
        const auto leadsTo = joined (walked, rest);
        if (const auto there = placeOf (leadsTo); there != here)
            return { leadsTo, there, false };
        const auto next = walked + "/" + name;
        struct stat st {};
        if (::lstat (next.c_str(), &st) != 0)
            return { joined (walked, rest), here, true }; // leads nowhere: the job finds out at once
        rest.pop_back();
        if (! S_ISLNK (st.st_mode))
        {
            walked = next;
            continue;
        }
        std::string target (PATH_MAX, '\0');
        const auto n = ::readlink (next.c_str(), target.data(), target.size());
        if (n <= 0 || (std::size_t) n >= target.size() || ++links > mostLinks)
            return { joined (next, rest), here, true };
        target.resize ((std::size_t) n);
        if (target.front() == '/')
            walked.clear();
        pushNames (target, rest);
    }
    return { walked.empty() ? PathBytes ("/") : walked, here, true };
}

FileSystemPlace placeOfPath (std::string_view path)
{
    // Never destroyed: workers that outlive everything else may still ask.
    static auto* live = new LiveMountTable();
    return live->placeOf (path);
}
} // namespace tg
