#pragma once

#include <juce_core/juce_core.h>

namespace tg
{
/** Where downloads land: the download folder that the user's user-dirs file names, when it
    exists, else ~/Downloads, whether or not that exists (the caller checks). Reads the file
    itself, never runs a program. */
juce::File findDownloadsFolder();
} // namespace tg
