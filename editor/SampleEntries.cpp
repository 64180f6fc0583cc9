#include "editor/SampleEntries.h"
#include "editor/BridgeProtocol.h"

#include <algorithm>
#include <map>
#include <sys/stat.h>

namespace tg
{
namespace
{
PathBytes parentOf (const PathBytes& path)
{
    const auto slash = path.rfind ('/');
    return slash == PathBytes::npos ? PathBytes() : slash == 0 ? PathBytes ("/") : path.substr (0, slash);
}

char asciiLower (char c)
{
    return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c;
}

/** Exists and is no folder: a picked file, whatever kind. */
bool isPickableFile (const PathBytes& path)
{
    struct stat st {};
    return ! path.empty() && path[0] == '/' && ::stat (path.c_str(), &st) == 0 && ! S_ISDIR (st.st_mode);
}
} // namespace

bool hasExtensionIn (std::string_view fileName, const juce::StringArray& extensions)
{
    for (const auto& ext : extensions)
    {
        const auto e = ext.toStdString();
        if (fileName.size() <= e.size() || fileName[fileName.size() - e.size() - 1] != '.')
            continue;
        const auto tail = fileName.substr (fileName.size() - e.size());
        if (std::equal (tail.begin(), tail.end(), e.begin(), [] (char a, char b) { return asciiLower (a) == asciiLower (b); }))
            return true;
    }
    return false;
}

juce::String sampleNameOf (const juce::String& fileName)
{
    const int dot = fileName.lastIndexOfChar ('.');
    return dot > 0 ? fileName.substring (0, dot) : fileName;
}

juce::var makeSampleEntry (const PathBytes& file, const PathBytes& root)
{
    const auto fileName = lastNameOf (file);
    // Scans build every path from the root's own bytes, so a plain prefix test is exact here;
    // a file outside the root (never made by a pick) is named by itself.
    std::string_view rel = fileName;
    if (root == "/" && file.size() > 1 && file[0] == '/')
        rel = std::string_view (file).substr (1);
    else if (file.size() > root.size() + 1 && file.compare (0, root.size(), root) == 0 && file[root.size()] == '/')
        rel = std::string_view (file).substr (root.size() + 1);
    return bridge::makeSampleFile (pathForPage (file), sampleNameOf (readableText (fileName)), readableText (rel));
}

juce::var makeSampleFolderEntry (const PathBytes& folder, const std::vector<PathBytes>& files)
{
    juce::Array<juce::var> entries;
    entries.ensureStorageAllocated ((int) files.size());
    for (const auto& f : files)
        entries.add (makeSampleEntry (f, folder));
    return bridge::makeSampleFolder (pathForPage (folder), readableText (lastNameOf (folder)), entries);
}

juce::Array<juce::var> groupPickedFiles (const juce::Array<juce::File>& chosen)
{
    // Bytes order as UTF-8 text orders by character code, so "B/" comes before "a/".
    std::map<PathBytes, std::vector<PathBytes>> byFolder;
    for (const auto& file : chosen)
        if (auto path = bytesOf (file.getFullPathName()); isPickableFile (path))
            byFolder[parentOf (path)].push_back (std::move (path));

    juce::Array<juce::var> folders;
    for (const auto& [folderPath, files] : byFolder)
        folders.add (makeSampleFolderEntry (folderPath, files));
    return folders;
}
} // namespace tg
