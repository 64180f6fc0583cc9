#include "editor/SampleFolderScan.h"
#include "editor/SampleEntries.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace tg
{
namespace
{
struct Entry
{
    juce::String name; // readable, for the order only
    fs::path path;
    bool folder = false;
};

/** Case-blind with numbers by value ("Kick 2" before "Kick 10"); the exact bytes break ties
    so the order never depends on how the file system lists a folder. */
bool nameOrder (const Entry& a, const Entry& b)
{
    const int c = a.name.compareNatural (b.name, false);
    return c != 0 ? c < 0 : a.path.filename().native() < b.path.filename().native();
}

class Scan
{
public:
    Scan (const SampleScanLimits& l, const std::function<bool()>& stop) : limits (l), shouldStop (stop) {}

    std::vector<PathBytes> run (const PathBytes& root)
    {
        if (root.empty() || root[0] != '/')
            return {};
        const fs::path rootPath (root);
        if (! enter (rootPath))
            return {};
        walk (rootPath);
        return std::move (found);
    }

private:
    bool stopped()
    {
        return found.size() >= limits.maxFiles || entriesSeen > limits.maxEntries || (shouldStop && shouldStop());
    }

    /** A folder is entered once, by where it really is: links that lead back up end here. */
    bool enter (const fs::path& folder)
    {
        std::error_code ec;
        const auto real = fs::canonical (folder, ec);
        return ! ec && fs::is_directory (real, ec) && entered.insert (real.native()).second;
    }

    std::vector<Entry> list (const fs::path& folder)
    {
        std::vector<Entry> entries;
        std::error_code ec;
        fs::directory_iterator it (folder, fs::directory_options::skip_permission_denied, ec);
        for (; ! ec && it != fs::directory_iterator(); it.increment (ec))
        {
            if (++entriesSeen > limits.maxEntries || (shouldStop && shouldStop()))
                break;
            std::error_code typeError;
            const auto status = it->status (typeError); // follows links
            if (typeError)
                continue; // a dangling link
            const auto name = it->path().filename().native();
            if (fs::is_directory (status))
                entries.push_back ({ readableText (name), it->path(), true });
            else if (fs::is_regular_file (status) && hasExtensionIn (name, sampleExtensions))
                entries.push_back ({ readableText (name), it->path(), false });
            // Pipes, sockets and devices are never samples, whatever their names say.
        }
        std::sort (entries.begin(), entries.end(), nameOrder);
        return entries;
    }

    // Depth first without recursion, so a deep tree cannot exhaust the worker's stack.
    void walk (const fs::path& rootPath)
    {
        struct Level
        {
            std::vector<Entry> entries;
            std::size_t next = 0;
        };
        std::vector<Level> stack;
        stack.push_back ({ list (rootPath) });
        while (! stack.empty() && ! stopped())
        {
            auto& level = stack.back();
            if (level.next == level.entries.size())
            {
                stack.pop_back();
                continue;
            }
            const auto entry = level.entries[level.next++];
            if (! entry.folder)
                found.push_back (entry.path.native());
            else if (enter (entry.path))
                stack.push_back ({ list (entry.path) });
        }
    }

    const SampleScanLimits& limits;
    const std::function<bool()>& shouldStop;
    std::vector<PathBytes> found;
    std::set<std::string> entered;
    std::size_t entriesSeen = 0;
};
} // namespace

std::vector<PathBytes> scanSampleFolder (const PathBytes& root, const SampleScanLimits& limits,
                                         const std::function<bool()>& shouldStop)
{
    try
    {
        return Scan (limits, shouldStop).run (root);
    }
    catch (...)
    {
        // Out of memory or a file system error the library threw anyway: no files rather than a crash.
        return {};
    }
}
} // namespace tg
