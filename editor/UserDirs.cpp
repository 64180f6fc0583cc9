#include "editor/UserDirs.h"
#include "engine/Utf8.h"

#include <cstring>

namespace tg
{
namespace
{
/** The value of a double-quoted shell word with its backslash escapes undone; nullopt
    when the text is not one quoted word. */
std::optional<juce::String> unquote (const juce::String& text)
{
    const auto t = text.trim();
    if (t.length() < 2 || ! t.startsWithChar ('"') || ! t.endsWithChar ('"'))
        return std::nullopt;
    juce::String out;
    for (int i = 1; i < t.length() - 1; ++i)
    {
        auto c = t[i];
        if (c == '\\' && i + 1 < t.length() - 1)
            c = t[++i];
        out += juce::String::charToString (c);
    }
    return out;
}
} // namespace

std::optional<juce::File> userDirFromUserDirs (const juce::String& userDirsText, const juce::String& key, const juce::File& home)
{
    // The framework keeps a file's bytes as they are when they are no UTF-8 (a folder name saved
    // in Latin-1): walking such text by character reads past its end, and the path it would give
    // names no folder anyway.
    const auto* bytes = userDirsText.toRawUTF8();
    if (! isWellFormedUtf8 (bytes, std::strlen (bytes)))
        return std::nullopt;

    const auto prefix = key + "=";
    std::optional<juce::File> found;
    for (const auto& rawLine : juce::StringArray::fromLines (userDirsText))
    {
        const auto line = rawLine.trim();
        if (! line.startsWith (prefix))
            continue;
        const auto value = unquote (line.fromFirstOccurrenceOf ("=", false, false));
        if (! value.has_value())
            continue;
        if (value->startsWith ("$HOME"))
        {
            const auto rest = value->substring (5);
            if (rest.isEmpty() || rest.startsWithChar ('/'))
                found = juce::File (home.getFullPathName() + rest);
        }
        // The file names a folder by "$HOME/…" or by a path from the root; the framework would
        // also take "~name" for another user's home folder.
        else if (value->startsWithChar ('/'))
        {
            found = juce::File (*value);
        }
    }
    return found;
}

juce::File userDirsFile()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto config = juce::File::isAbsolutePath (configHome) ? juce::File (configHome) : home.getChildFile (".config");
    return config.getChildFile ("user-dirs.dirs");
}

std::optional<juce::File> userDirNamed (const juce::String& key)
{
   #if JUCE_LINUX || JUCE_BSD
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto dirsFile = userDirsFile();
    // The file is a few lines; anything much larger is not one, and is not read whole.
    if (dirsFile.existsAsFile() && dirsFile.getSize() <= 65536)
        return userDirFromUserDirs (dirsFile.loadFileAsString(), key, home);
   #else
    juce::ignoreUnused (key);
   #endif
    return std::nullopt;
}

std::optional<juce::File> findUserDir (const juce::String& key)
{
    if (auto named = userDirNamed (key); named && named->isDirectory())
        return named;
    return std::nullopt;
}
} // namespace tg
