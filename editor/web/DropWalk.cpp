#include "editor/web/DropWalk.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace tg
{
namespace
{
/** Case-blind with numbers by value ("Kick 2" before "Kick 10"), the way a file manager
    lists a folder; the exact bytes break ties so the order never depends on the file system. */
bool nameOrder (const DroppedItem& a, const fs::path& aPath, const DroppedItem& b, const fs::path& bPath)
{
    const int c = a.name.compareNatural (b.name, false);
    return c != 0 ? c < 0 : aPath.filename().native() < bPath.filename().native();
}

bool isInside (const fs::path& real, const fs::path& folder)
{
    const auto& r = real.native();
    const auto& f = folder.native();
    return r.size() > f.size() && r.compare (0, f.size(), f) == 0 && (f.back() == '/' || r[f.size()] == '/');
}

class Walk
{
public:
    Walk (const DropWalkLimits& l, const std::function<bool()>& stop) : limits (l), shouldStop (stop) {}

    std::vector<DroppedItem> run (const std::vector<PathBytes>& paths)
    {
        std::vector<DroppedItem> items;
        for (const auto& p : paths)
        {
            if (stopped())
                break;
            if (p.empty() || p[0] != '/')
                continue;
            const fs::path dropped (p);
            std::error_code ec;
            const auto real = fs::canonical (dropped, ec);
            if (ec)
                continue;
            auto item = describe (dropped.filename().native(), real);
            if (! item.has_value())
                continue;
            if (item->folder)
            {
                entered = { real.native() };
                list (*item, real, real, 0);
            }
            items.push_back (std::move (*item));
        }
        return items;
    }

private:
    bool stopped() const
    {
        return seen >= limits.maxEntries || (shouldStop && shouldStop());
    }

    /** A regular file or a folder at `real` (no links left in it), or nothing. */
    static std::optional<DroppedItem> describe (const std::string& name, const fs::path& real)
    {
        // Not followed: `real` holds no link, unless one was put in its place just now.
        struct stat st {};
        if (name.empty() || ::lstat (real.c_str(), &st) != 0)
            return std::nullopt;
        DroppedItem item;
        item.name = readableText (name);
        item.lastModified = (juce::int64) st.st_mtim.tv_sec * 1000 + st.st_mtim.tv_nsec / 1000000;
        if (S_ISDIR (st.st_mode))
        {
            item.folder = true;
            return item;
        }
        if (! S_ISREG (st.st_mode))
            return std::nullopt; // reading a pipe or a device would never end
        item.file = real.native();
        item.size = (juce::int64) st.st_size;
        item.device = (std::uint64_t) st.st_dev;
        item.inode = (std::uint64_t) st.st_ino;
        return item;
    }

    void list (DroppedItem& into, const fs::path& folder, const fs::path& droppedRoot, int depth)
    {
        std::error_code ec;
        fs::directory_iterator it (folder, fs::directory_options::skip_permission_denied, ec);
        struct Found
        {
            DroppedItem item;
            fs::path path, real;
        };
        std::vector<Found> found;
        for (; ! ec && it != fs::directory_iterator(); it.increment (ec))
        {
            if (stopped())
                break;
            ++seen;
            std::error_code linkError;
            fs::path real = it->path();
            if (it->is_symlink (linkError))
            {
                real = fs::canonical (it->path(), linkError);
                if (linkError || ! isInside (real, droppedRoot))
                    continue; // dangling, or leads out of what the user dropped
            }
            if (auto item = describe (it->path().filename().native(), real))
                found.push_back ({ std::move (*item), it->path(), std::move (real) });
        }

        std::sort (found.begin(), found.end(), [] (const Found& a, const Found& b) { return nameOrder (a.item, a.path, b.item, b.path); });
        for (auto& f : found)
        {
            if (f.item.folder)
            {
                if (depth >= limits.maxDepth || ! entered.insert (f.real.native()).second)
                    continue;
                if (! stopped())
                    list (f.item, f.real, droppedRoot, depth + 1);
            }
            into.children.push_back (std::move (f.item));
        }
    }

    const DropWalkLimits& limits;
    const std::function<bool()>& shouldStop;
    std::set<std::string> entered; // folders of the dropped folder being listed, by where they really are
    std::size_t seen = 0;
};
} // namespace

std::vector<DroppedItem> walkDroppedPaths (const std::vector<PathBytes>& paths, const DropWalkLimits& limits,
                                           const std::function<bool()>& shouldStop)
{
    try
    {
        return Walk (limits, shouldStop).run (paths);
    }
    catch (...)
    {
        // Out of memory, or a file system error the library threw anyway: nothing rather than a crash.
        return {};
    }
}
} // namespace tg
