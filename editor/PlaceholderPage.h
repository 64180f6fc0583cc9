#pragma once

#include "editor/web/WebResource.h"
#include <optional>

namespace tg
{
/** A minimal page that proves the path from the web view to the native side until the
    embedded page is served: it shows the product name and sends `ready`. */
std::optional<WebResource> servePlaceholderPage (const juce::String& path);
} // namespace tg
