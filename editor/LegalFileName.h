#pragma once

#include <juce_core/juce_core.h>

namespace tg
{
/** The longest file name the editor writes, in UTF-8 bytes: Linux file systems take 255, and a
    save first writes a temporary file whose name is the target's plus 13 characters. */
inline constexpr int maxFileNameBytes = 200;

/** A file name that the page proposes, made safe to create inside a folder: the characters that
    file names on some systems may not hold (the framework's legal-name rule, which takes "/" and
    "\" too) and control characters are removed, spaces around it are trimmed, and it is cut to
    `maxFileNameBytes` keeping its extension. A name that is then empty or only dots ("", ".",
    "..") gives `fallback`. */
juce::String legalFileName (const juce::String& proposed, const juce::String& fallback);

/** The file called `legalName` inside `folder`. The framework's `getChildFile` takes a name that
    begins with "~" for another user's home folder ("~notes.mid" would name the home of a user
    "notes.mid"), so the name is joined as a relative path that it reads literally. */
inline juce::File fileInFolder (const juce::File& folder, const juce::String& legalName)
{
    return folder.getChildFile ("./" + legalName);
}
} // namespace tg
