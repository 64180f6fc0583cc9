/*
 * Builds the ordered list of candidate download folders and returns the first that exists.
 */
#include "editor/DownloadsFolder.h"
#include "editor/UserDirs.h"

namespace tg
{
std::vector<juce::File> downloadsFolderChoices()
{
    std::vector<juce::File> choices;
    if (auto named = userDirNamed ("XDG_DOWNLOAD_DIR"))
        choices.push_back (*named);
    const auto inHome = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
    // Skips ~/Downloads when the user-dirs entry already names it, so no folder is listed twice.
    if (choices.empty() || choices.front() != inHome)
        choices.push_back (inHome);
    return choices;
}

juce::File findDownloadsFolder()
{
    const auto choices = downloadsFolderChoices();
    for (const auto& folder : choices)
        if (folder.isDirectory())
            return folder;
    return choices.back();
}
} // namespace tg
