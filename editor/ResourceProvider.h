#pragma once

#include "editor/ContentProxy.h"
#include "editor/web/WebResource.h"
#include "engine/SharedBytes.h"
#include <juce_core/juce_core.h>
#include <functional>
#include <optional>

class ThimbleGrooveProcessor;

namespace tg
{
/** The MIME type for a file name, by its ending (case-sensitive); "application/octet-stream" when none fits. */
juce::String mimeTypeForFile (const juce::String& fileName);

/** One page request taken apart. Every address the page asks for under the provider's root becomes one. */
struct ResourceRequest
{
    enum class Kind { embedded, capture, restore, catalogue, versions };

    Kind kind = Kind::embedded;
    juce::String localPath; // without leading "/" and without the query; "plugin.html" for the root
    juce::String query;     // the text after the first "?", unchanged
    juce::String fileName;  // embedded files: the last segment of the local path
};

/** Sorts a request path into its kind. nullopt for anything that is refused before it is looked at:
    too long, bytes outside visible ASCII, characters outside the plain address set, "." and ".."
    segments in the path, a malformed query, an empty file name. Percent-encoding is refused in the
    path except in catalogue paths, whose segments are decoded, judged as names (no empty, "." or
    ".." segment; no slash, backslash or control character; valid UTF-8) and encoded again, so `localPath`
    holds the one spelling that is forwarded. Any thread. */
std::optional<ResourceRequest> parseResourceRequest (const juce::String& path);

/** A copy of the embedded file whose recorded name equals the file name exactly; nullopt when none does. Any thread. */
std::optional<WebResource> findEmbeddedResource (const juce::String& fileName);

/** The editor's resource provider: answers every request of the web view from the embedded files,
    the processor's captured audio, the project's stored source audio and the content proxy.
    Lives on the message thread, as long as the web view that calls it. */
class ResourceProvider
{
public:
    /** Bytes of the project's source WAV as the editor last took them (shared, not copied); empty when there is none. */
    using RestoreWavSource = std::function<SharedBytes()>;

    explicit ResourceProvider (ThimbleGrooveProcessor& processor,
                               ContentProxySettings proxySettings = ContentProxySettings::fromBuild(),
                               RestoreWavSource restoreWav = {});

    /** Where "restore.wav" reads from; without one it is never found. */
    void setRestoreWavSource (RestoreWavSource source) { restoreWav = std::move (source); }

    /** Message thread. Local answers (embedded files, captured and stored audio, refusals) are given
        before this returns; forwarded ones later, from the message thread. The reply is called at
        most once, and never after the provider is destroyed. */
    void serve (const juce::String& path, WebResourceReply reply);

    /** The answer for a request that needs no network; nullopt for refused, missing and forwarded paths. */
    std::optional<WebResource> serveLocal (const ResourceRequest& request) const;

    /** The upstream address a forwarded request goes to; empty when it cannot be forwarded. */
    juce::String forwardingAddress (const ResourceRequest& request) const;

    ContentProxy& getProxy() noexcept { return proxy; }

private:
    ThimbleGrooveProcessor& processor;
    RestoreWavSource restoreWav;
    ContentProxy proxy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResourceProvider)
};
} // namespace tg
