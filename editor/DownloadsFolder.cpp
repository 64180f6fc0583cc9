#include "editor/DownloadsFolder.h"
#include "editor/UserDirs.h"

namespace tg
{
juce::File findDownloadsFolder()
{
    if (auto named = findUserDir ("XDG_DOWNLOAD_DIR"))
        return *named;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
}
} // namespace tg
