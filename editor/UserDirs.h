#pragma once

#include <juce_core/juce_core.h>
#include <optional>

namespace tg
{
/** The folder that an XDG user-dirs file names for `key` (such as XDG_MUSIC_DIR="$HOME/Music"),
    with "$HOME" replaced by `home`; nullopt when the text names none or names a relative path.
    The file is shell syntax: a later assignment overrides an earlier one. */
std::optional<juce::File> userDirFromUserDirs (const juce::String& userDirsText, const juce::String& key, const juce::File& home);

/** The folder the user's own user-dirs file names for `key`, when it exists as a folder. The file
    is read in-process (a program such as xdg-user-dir is never run); Linux only, nullopt elsewhere. */
std::optional<juce::File> findUserDir (const juce::String& key);
} // namespace tg
