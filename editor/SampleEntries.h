#pragma once

#include "editor/PathText.h"

#include <juce_core/juce_core.h>
#include <string_view>
#include <vector>

namespace tg
{
/** Sample picks and folder scans list these; compared without regard to letter case. */
inline const juce::StringArray sampleExtensions { "wav", "aif", "aiff", "flac", "mp3", "ogg" };
/** A loop or song may also be an m4a file, and sample reads accept it too. */
inline const juce::StringArray audioExtensions { "wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a" };

/** True when the name ends with "." and one of the extensions, in any letter case (the
    extensions are ASCII, so a name's bytes are compared as they are). */
bool hasExtensionIn (std::string_view fileName, const juce::StringArray& extensions);

/** The file's name without its extension: up to its last ".", unless that dot is the
    name's first character (".wav" stays ".wav"). */
juce::String sampleNameOf (const juce::String& fileName);

/** The page's file object {path, name, rel}; `rel` is the path below `root`, with the
    platform's separators. Names that are not UTF-8 are shown readably and the path is
    given in the form the page hands back for reading (see pathForPage). */
juce::var makeSampleEntry (const PathBytes& file, const PathBytes& root);

/** The page's folder object {path, name, files} for files that lie below `folder`. */
juce::var makeSampleFolderEntry (const PathBytes& folder, const std::vector<PathBytes>& files);

/** What a file pick answers: the existing files (folders and vanished files left out)
    grouped by their folder, folders in the order of their paths (character codes), files
    in the chooser's order. The chooser's files are taken as the bytes it handed over. */
juce::Array<juce::var> groupPickedFiles (const juce::Array<juce::File>& chosen);
} // namespace tg
