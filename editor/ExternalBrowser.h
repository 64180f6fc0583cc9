#pragma once

#include <juce_core/juce_core.h>
#include <string>
#include <vector>

namespace tg
{
/** Only secure web addresses leave the editor: "https://" exactly (case-sensitive), followed by
    nothing but the characters a URL may hold (no spaces, quotes, backslashes or control
    characters), at most 8192 characters. */
bool isOpenableAddress (const juce::String& url);

/** The program and its arguments that open `url`: the address is one argument of its own, never
    text for a shell. `setsid -f` detaches the opener so no child is left for the host to reap. */
std::vector<std::string> browserLaunchArguments (const juce::String& url);

/** Opens an openable address in the user's default browser without a shell; false when the
    address is refused or the opener could not be started. Message thread. */
bool openInDefaultBrowser (const juce::String& url);
} // namespace tg
