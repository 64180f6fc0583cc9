/*
 * An address counts as under the root exactly when a request path can be derived from it.
 */
#include "editor/PinnedWebView.h"

namespace tg
{
bool isAddressUnderRoot (const juce::String& address, const juce::String& root)
{
    return requestPathForAddress (address, root).has_value();
}
} // namespace tg
