// Folder trees built from arbitrary bytes, the way sample packs unpacked from archives arrive:
// names in any encoding (Latin-1, Windows-1252, cut UTF-8), folders inside folders, links back
// up the tree, pipes named like sound files. The sample folder scan, the chooser's pick, the
// drop walk and the dropped-file offer each run over the same tree.
//
// Input: records separated by zero bytes (no file name can hold one). A record's first byte
// says what to make (its value modulo 5: file, folder, link to "..", pipe, link to the picked
// folder), the rest is its path below the picked folder, "/" between names. The first record
// names the picked folder itself.
//
// Whatever the names, every sample file is offered once, under a readable name, with a path
// that leads back to it; every dropped file is offered once and can be fetched.

#include "FuzzHarness.h"
#include "editor/PathText.h"
#include "editor/RegularFileStream.h"
#include "editor/SampleEntries.h"
#include "editor/SampleFolderScan.h"
#include "editor/web/DropWalk.h"
#include "editor/web/DroppedFiles.h"
#include "engine/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
enum class Kind { file, folder, linkUp, fifo, linkToTop };

constexpr std::size_t maxRecords = 48;
constexpr std::size_t maxDepth = 6;
constexpr std::size_t nameMax = 255;

/** The process's own scratch folder; each input gets a fresh tree inside it. Never freed: it is
    removed at exit, after the function-local objects are gone. */
const std::string& scratch()
{
    static const std::string* folder = []
    {
        const char* tmp = std::getenv ("TMPDIR");
        auto* pattern = new std::string (std::string (tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/tg-fuzz-trees-XXXXXX");
        if (::mkdtemp (pattern->data()) == nullptr)
            std::abort();
        std::atexit ([]
        {
            std::error_code ec;
            fs::remove_all (scratch(), ec);
        });
        return pattern;
    }();
    return *folder;
}

/** The names of a record, without empty ones, "." and "..", each cut to what a file system takes. */
std::vector<std::string> namesOf (const std::string& path)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size() && names.size() < maxDepth)
    {
        auto end = path.find ('/', start);
        if (end == std::string::npos)
            end = path.size();
        auto name = path.substr (start, std::min (end - start, nameMax));
        if (! name.empty() && name != "." && name != "..")
            names.push_back (std::move (name));
        start = end + 1;
    }
    return names;
}

bool hasSampleExtension (const std::string& name)
{
    for (const char* ext : { ".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg" })
    {
        const std::string e (ext);
        if (name.size() >= e.size()
            && std::equal (e.rbegin(), e.rend(), name.rbegin(), [] (char a, char b) { return a == std::tolower ((unsigned char) b); }))
            return true;
    }
    return false;
}

std::string realPathOf (const std::string& path)
{
    std::error_code ec;
    const auto real = fs::canonical (path, ec);
    return ec ? std::string() : real.native();
}

struct Tree
{
    std::string top;                    // the picked folder
    std::set<std::string> files;        // regular files made, by real path
    std::set<std::string> sampleFiles;  // those of them with a sample's extension
    std::vector<std::string> made;      // everything made, as given
};
Tree build (const std::uint8_t* data, std::size_t size, const std::string& place)
{
    std::vector<std::string> records;
    std::string current;
    for (std::size_t i = 0; i < size && records.size() < maxRecords; ++i)
    {
        if (data[i] == 0)
        {
            records.push_back (std::move (current));
            current.clear();
        }
        else
            current.push_back ((char) data[i]);
    }
    if (records.size() < maxRecords)
        records.push_back (std::move (current));

    Tree tree;
    const auto topNames = records.empty() || records[0].empty() ? std::vector<std::string>() : namesOf (records[0].substr (1));
    tree.top = place + "/" + (topNames.empty() ? std::string ("pack") : topNames.back());
    if (::mkdir (tree.top.c_str(), 0755) != 0)
        tree.top = place + "/pack", ::mkdir (tree.top.c_str(), 0755);

    for (std::size_t r = 1; r < records.size(); ++r)
    {
        if (records[r].empty())
            continue;
        const auto kind = (Kind) ((unsigned char) records[r][0] % 5);
        const auto names = namesOf (records[r].substr (1));
        if (names.empty())
            continue;
        std::string path = tree.top;
        for (std::size_t n = 0; n + 1 < names.size(); ++n)
        {
            path += "/" + names[n];
            ::mkdir (path.c_str(), 0755);
        }
        path += "/" + names.back();
        bool ok = false;
        switch (kind)
        {
            case Kind::file:
            {
                const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd >= 0)
                {
                    ok = ::write (fd, "RIFF", 4) == 4;
                    ::close (fd);
                }
                break;
            }
            case Kind::folder: ok = ::mkdir (path.c_str(), 0755) == 0; break;
            case Kind::linkUp: ok = ::symlink ("..", path.c_str()) == 0; break;
            case Kind::fifo: ok = ::mkfifo (path.c_str(), 0644) == 0; break;
            case Kind::linkToTop: ok = ::symlink (tree.top.c_str(), path.c_str()) == 0; break;
        }
        if (! ok)
            continue;
        tree.made.push_back (path);
        if (kind == Kind::file)
        {
            const auto real = realPathOf (path);
            tree.files.insert (real);
            if (hasSampleExtension (names.back()))
                tree.sampleFiles.insert (real);
        }
    }
    return tree;
}

/** A file as the framework's chooser hands it over: its path's bytes, unchecked. */
juce::File asChosen (const std::string& path)
{
    return juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (path.data(), (int) path.size()));
}

bool isText (const juce::var& v)
{
    const auto bytes = tg::bytesOf (v.toString());
    return v.isString() && tg::isWellFormedUtf8 (bytes.data(), bytes.size());
}

/** A picked file as the page names it: readable text and a path that leads back to it. */
std::string checkedFileEntry (const juce::var& file)
{
    TG_FUZZ_CHECK (isText (file["path"]) && isText (file["name"]) && isText (file["rel"]));
    const auto path = tg::pathFromPage (file["path"].toString());
    TG_FUZZ_CHECK (path.has_value());
    return *path;
}

void checkScan (const Tree& tree)
{
    const auto scanned = tg::scanSampleFolder (tree.top, {});
    const auto folder = tg::makeSampleFolderEntry (tree.top, scanned);
    TG_FUZZ_CHECK (isText (folder["path"]) && isText (folder["name"]));
    TG_FUZZ_CHECK (tg::pathFromPage (folder["path"].toString()) == tree.top);

    std::set<std::string> found;
    const auto* files = folder["files"].getArray();
    TG_FUZZ_CHECK (files != nullptr && (std::size_t) files->size() == scanned.size());
    for (const auto& file : *files)
    {
        const auto path = checkedFileEntry (file);
        TG_FUZZ_CHECK (found.insert (realPathOf (path)).second); // each file once
        // What the page asks to read opens.
        auto in = tg::openRegularFile (path);
        char bytes[4] {};
        TG_FUZZ_CHECK (in != nullptr && in->read (bytes, 4) == 4);
    }
    TG_FUZZ_CHECK (found == tree.sampleFiles); // every sample, whatever its name
}

void checkPick (const Tree& tree)
{
    juce::Array<juce::File> chosen;
    std::set<std::string> expected;
    for (const auto& p : tree.made)
    {
        chosen.add (asChosen (p));
        struct stat st {};
        if (::stat (p.c_str(), &st) == 0 && ! S_ISDIR (st.st_mode))
            expected.insert (p);
    }
    std::set<std::string> answered;
    for (const auto& folder : tg::groupPickedFiles (chosen))
    {
        const auto folderPath = tg::pathFromPage (folder["path"].toString());
        TG_FUZZ_CHECK (isText (folder["name"]) && folderPath.has_value());
        for (const auto& file : *folder["files"].getArray())
        {
            const auto path = checkedFileEntry (file);
            TG_FUZZ_CHECK (path.compare (0, folderPath->size() + 1, *folderPath + "/") == 0);
            answered.insert (path);
        }
    }
    TG_FUZZ_CHECK (answered == expected);
}

/** Real paths of the walked files, in the order listed. */
void collect (const std::vector<tg::DroppedItem>& items, std::vector<std::string>& into)
{
    for (const auto& item : items)
    {
        TG_FUZZ_CHECK (isText (item.name) && item.name.isNotEmpty());
        if (item.folder)
            collect (item.children, into);
        else
            into.push_back (item.file);
    }
}

struct Offered
{
    juce::String path;
    juce::int64 size = 0;
};

/** The dropped files the page may fetch, by their one-time paths, with their sizes, in the order listed. */
void offered (const juce::var& entries, std::vector<Offered>& into)
{
    for (const auto& entry : *entries.getArray())
    {
        TG_FUZZ_CHECK (isText (entry["name"]));
        if (entry["folder"])
        {
            offered (entry["children"], into);
            continue;
        }
        TG_FUZZ_CHECK (isText (entry["type"]));
        const auto url = entry["url"].toString();
        for (auto c : url)
            TG_FUZZ_CHECK (c > 0x20 && c < 0x7f); // an address the web engine takes as it is
        into.push_back ({ url.fromFirstOccurrenceOf ("juce://juce.backend", false, false), (juce::int64) entry["size"] });
    }
}

/** The page's fetch of one dropped file: its bytes, or nothing. */
std::optional<tg::WebResource> fetch (tg::DroppedFiles& offer, const juce::String& path)
{
    struct Answer
    {
        std::mutex lock;
        std::condition_variable came;
        std::optional<std::optional<tg::WebResource>> value;
    };
    auto answer = std::make_shared<Answer>();
    TG_FUZZ_CHECK (offer.serve (path, [answer] (std::optional<tg::WebResource> r)
    {
        std::lock_guard<std::mutex> g (answer->lock);
        answer->value = std::move (r);
        answer->came.notify_all();
    }));
    std::unique_lock<std::mutex> g (answer->lock);
    TG_FUZZ_CHECK (answer->came.wait_for (g, std::chrono::seconds (5), [&] { return answer->value.has_value(); }));
    return std::move (*answer->value);
}

void checkDrop (const Tree& tree)
{
    const auto items = tg::walkDroppedPaths ({ tree.top });
    std::vector<std::string> files;
    collect (items, files);
    const std::multiset<std::string> walked (files.begin(), files.end());
    const auto realTop = realPathOf (tree.top) + "/";
    std::multiset<std::string> inside;
    for (const auto& f : tree.files)
        if (f.compare (0, realTop.size(), realTop) == 0)
            inside.insert (f);
    TG_FUZZ_CHECK (walked == inside); // links that lead out are not followed

    tg::DroppedFiles offer;
    std::vector<Offered> urls;
    offered (offer.take (items, "juce://juce.backend/"), urls);
    TG_FUZZ_CHECK (urls.size() == files.size());

    // A few of them fetched, as the page would: each whole, as long as it was offered. The
    // first has grown since the drop, and is no longer what was offered.
    for (std::size_t i = 0; i < std::min<std::size_t> (urls.size(), 4); ++i)
    {
        if (i == 0)
        {
            const int fd = ::open (files[i].c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
            TG_FUZZ_CHECK (fd >= 0 && ::write (fd, "+", 1) == 1);
            ::close (fd);
        }
        const auto got = fetch (offer, urls[i].path);
        if (i == 0)
            TG_FUZZ_CHECK (! got.has_value());
        else
            TG_FUZZ_CHECK (got.has_value() && (juce::int64) got->data.size() == urls[i].size);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static int number = 0;
    const auto place = scratch() + "/" + std::to_string (++number);
    ::mkdir (place.c_str(), 0755);
    const auto tree = build (data, size, place);
    checkScan (tree);
    checkPick (tree);
    checkDrop (tree);
    std::error_code ec;
    fs::remove_all (place, ec);
    return 0;
}
