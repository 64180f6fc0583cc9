#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace tg
{
/** Sample picks and folder scans list these; compared without regard to letter case. */
inline const juce::StringArray sampleExtensions { "wav", "aif", "aiff", "flac", "mp3", "ogg" };
/** A loop or song may also be an m4a file, and sample reads accept it too. */
inline const juce::StringArray audioExtensions { "wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a" };

/** True when the name ends with "." and one of the extensions, in any letter case. */
bool hasExtensionIn (const juce::String& fileName, const juce::StringArray& extensions);

/** The file's name without its extension: up to its last ".", unless that dot is the
    name's first character (".wav" stays ".wav"). */
juce::String sampleNameOf (const juce::String& fileName);

/** The page's file object {path, name, rel}; `rel` is the path below `root`, with the
    platform's separators. */
juce::var makeSampleEntry (const juce::File& file, const juce::File& root);

/** The page's folder object {path, name, files} for files that lie below `folder`. */
juce::var makeSampleFolderEntry (const juce::File& folder, const std::vector<juce::File>& files);

/** What a file pick answers: the existing files (folders and vanished files left out)
    grouped by their folder, folders in the order of their paths (character codes), files
    in the chooser's order. */
juce::Array<juce::var> groupPickedFiles (const juce::Array<juce::File>& chosen);
} // namespace tg
