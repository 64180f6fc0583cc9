#pragma once

#include <juce_core/juce_core.h>
#include <optional>

namespace tg
{
/** The music folder that an XDG user-dirs file names (XDG_MUSIC_DIR="$HOME/Music"), with
    "$HOME" replaced by `home`; nullopt when the text names none or names a relative path.
    The file is shell syntax: a later assignment overrides an earlier one. */
std::optional<juce::File> musicFolderFromUserDirs (const juce::String& userDirsText, const juce::File& home);

/** Where sample and loop choosers start: the desktop's music folder when it exists, else
    ~/Music, else the home folder. Reads the user-dirs file itself, never runs a program. */
juce::File findMusicFolder();
} // namespace tg
