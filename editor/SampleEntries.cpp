#include "editor/SampleEntries.h"
#include "editor/BridgeProtocol.h"

#include <map>

namespace tg
{
bool hasExtensionIn (const juce::String& fileName, const juce::StringArray& extensions)
{
    for (const auto& ext : extensions)
        if (fileName.endsWithIgnoreCase ("." + ext))
            return true;
    return false;
}

juce::String sampleNameOf (const juce::String& fileName)
{
    const int dot = fileName.lastIndexOfChar ('.');
    return dot > 0 ? fileName.substring (0, dot) : fileName;
}

juce::var makeSampleEntry (const juce::File& file, const juce::File& root)
{
    const auto path = file.getFullPathName();
    const auto fileName = path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
    const auto rootPath = root.getFullPathName();
    // Scans build every path from the root's own text, so a plain prefix test is exact here;
    // a file outside the root (never made by a pick) is named by itself.
    auto rel = fileName;
    if (path.startsWith (rootPath + juce::File::getSeparatorString()))
        rel = path.substring (rootPath.length() + 1);
    else if (rootPath == juce::File::getSeparatorString() && path.startsWith (rootPath))
        rel = path.substring (1);
    return bridge::makeSampleFile (path, sampleNameOf (fileName), rel);
}

juce::var makeSampleFolderEntry (const juce::File& folder, const std::vector<juce::File>& files)
{
    const auto path = folder.getFullPathName();
    juce::Array<juce::var> entries;
    entries.ensureStorageAllocated ((int) files.size());
    for (const auto& f : files)
        entries.add (makeSampleEntry (f, folder));
    return bridge::makeSampleFolder (path, path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false), entries);
}

juce::Array<juce::var> groupPickedFiles (const juce::Array<juce::File>& chosen)
{
    // juce::String orders by character code, so "B/" comes before "a/".
    std::map<juce::String, std::vector<juce::File>> byFolder;
    for (const auto& file : chosen)
        if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
            byFolder[file.getParentDirectory().getFullPathName()].push_back (file);

    juce::Array<juce::var> folders;
    for (const auto& [folderPath, files] : byFolder)
        folders.add (makeSampleFolderEntry (juce::File (folderPath), files));
    return folders;
}
} // namespace tg
