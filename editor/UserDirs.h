#pragma once

#include <juce_core/juce_core.h>
#include <optional>

namespace tg
{
/** The folder that an XDG user-dirs file names for `key` (such as XDG_MUSIC_DIR="$HOME/Music"),
    with "$HOME" replaced by `home`; nullopt when the text names none or names a relative path.
    The file is shell syntax: a later assignment overrides an earlier one. */
std::optional<juce::File> userDirFromUserDirs (const juce::String& userDirsText, const juce::String& key, const juce::File& home);

/** Where the user's own user-dirs file is: in the configuration folder the environment names,
    else in ~/.config. Taken from the environment alone; the file system is not looked at. */
juce::File userDirsFile();

/** The folder the user's own user-dirs file names for `key`, whether or not it exists: only the
    file is read, never the folder it names (which may be on a mount that stopped answering).
    The file is read in-process (a program such as xdg-user-dir is never run); Linux only,
    nullopt elsewhere. */
std::optional<juce::File> userDirNamed (const juce::String& key);

/** The folder the user's own user-dirs file names for `key`, when it exists as a folder. */
std::optional<juce::File> findUserDir (const juce::String& key);
} // namespace tg
