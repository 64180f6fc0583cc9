#pragma once

#include <juce_core/juce_core.h>
#include <vector>

namespace tg
{
/** Where downloads may land, in the order to try them: the download folder that the user's
    user-dirs file names, when it names one, then ~/Downloads. Reads the user-dirs file only,
    never runs a program and never looks at the folders themselves: one may be on a mount that
    stopped answering, so the caller looks, off the message thread. */
std::vector<juce::File> downloadsFolderChoices();

/** The first of the choices that exists as a folder, else ~/Downloads, whether or not that
    exists (the caller checks). Looks at the folders: call it off the message thread. */
juce::File findDownloadsFolder();
} // namespace tg
