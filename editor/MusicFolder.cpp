/*
 * Picks where sample choosers start: on Linux and BSD the XDG music entry as named, otherwise
 * ~/Music; elsewhere the system music folder. The home folder is used when ~/Music or the system
 * music folder is not a directory.
 */
#include "editor/MusicFolder.h"
#include "editor/UserDirs.h"

namespace tg
{
std::optional<juce::File> musicFolderFromUserDirs (const juce::String& userDirsText, const juce::File& home)
{
    return userDirFromUserDirs (userDirsText, "XDG_MUSIC_DIR", home);
}

juce::File findMusicFolder()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
   #if JUCE_LINUX || JUCE_BSD
    if (auto named = findUserDir ("XDG_MUSIC_DIR"))
        return *named;
    const auto music = home.getChildFile ("Music");
   #else
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
   #endif
    return music.isDirectory() ? music : home;
}
} // namespace tg
