#pragma once

#include "editor/web/FrameCodec.h"
#include "editor/web/WebResource.h"

#include <juce_events/juce_events.h>
#include <cstdint>
#include <memory>
#include <optional>

namespace tg
{
/** The part of `address` behind `root` with its leading "/", e.g. "/plugin.html?x=1";
    "/" for the root itself (with or without its trailing slash). nullopt when the
    address is not under the root or holds anything but visible ASCII: such requests never
    reach the resource provider. */
std::optional<juce::String> requestPathForAddress (const juce::String& address, const juce::String& root);

/** The helper's answer for one request: 200 with the resource's MIME type (the generic
    binary type when it has none), or a real 404 with a short text body for no resource. */
webhost::Frame makeResourceAnswer (std::uint32_t requestId, const std::optional<WebResource>& resource);

/** Script that delivers one native event to the page's bridge object. */
juce::String makeEmitScript (const juce::Identifier& eventId, const juce::var& payload);

/** Bookkeeping of the page's resource requests that wait for an answer. Each open request
    gets a reply function that answers it at most once; a reply that comes after the
    helper went away (or after this object is gone) is dropped. Replies may be called
    from any thread: the answer is moved to the message thread before it is sent.
    Everything else runs on the message thread. */
class PendingResourceRequests
{
public:
    using Sender = std::function<void (std::uint32_t requestId, std::optional<WebResource>)>;

    explicit PendingResourceRequests (Sender sender);
    ~PendingResourceRequests();

    WebResourceReply open (std::uint32_t requestId);

    /** The helper that asked is gone: outstanding replies now go nowhere. */
    void abandonAll();

    std::size_t outstanding() const;

private:
    struct Core;
    std::shared_ptr<Core> core;

    JUCE_DECLARE_NON_COPYABLE (PendingResourceRequests)
};
} // namespace tg
