#pragma once

#include <juce_core/juce_core.h>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace tg
{
/** One answer to a page request: the body and its MIME type (the web view always sends a Content-Type). */
struct WebResource
{
    std::vector<std::byte> data;
    juce::String mimeType;
};

/** Delivers the answer to one page request; nullopt becomes a 404. Message thread, at most once. */
using WebResourceReply = std::function<void (std::optional<WebResource>)>;
} // namespace tg
