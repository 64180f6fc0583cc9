// Addresses the web helper asks for: the input is one address, taken once as the editor
// receives it (inside a resource request frame) and once as it is, straight into the path
// rules, which must hold on their own.

#include "FuzzHarness.h"
#include "editor/PinnedWebView.h"
#include "editor/ResourceProvider.h"
#include "editor/web/FrameCodec.h"
#include "editor/web/ResourceRequests.h"
#include "support/ProcessorHarness.h"

#include <cstdint>
#include <memory>
#include <string>

namespace
{
using tg::webhost::isPlainAddress;

// Catalogue addresses the provider forwards are checked to start with this same base, so the
// settings and the check share one value.
const juce::String catalogueBase ("https://content.example/api/");

tg::ResourceProvider& provider()
{
    static const auto processor = tg::test::makeProcessor();
    // Built once per process; the processor is a static declared first, so it is constructed
    // before, and destroyed after, the provider made from it.
    static tg::ResourceProvider p = []
    {
        tg::ContentProxySettings settings;
        settings.contentApiBase = catalogueBase;
        settings.versionsAddress = "https://web.example/download/versions.json";
        return tg::ResourceProvider (*processor, settings);
    }();
    return p;
}

void checkPath (const juce::String& path)
{
    // An empty result means the path is refused, and nothing further has to hold.
    const auto request = tg::parseResourceRequest (path);
    if (! request)
        return;

    const auto local = request->localPath.toStdString();
    // Whatever the rules accept has a non-empty local path, and both it and the query are plain
    // addresses with no "." or ".." segment.
    TG_FUZZ_CHECK (! local.empty() && isPlainAddress (local) && isPlainAddress (request->query.toStdString()));
    for (const auto& segment : juce::StringArray::fromTokens (request->localPath, "/", {}))
        TG_FUZZ_CHECK (segment != "." && segment != "..");

    // What the rules made of the path is already in its one spelling.
    const auto again = tg::parseResourceRequest (request->localPath + (request->query.isEmpty() ? "" : "?" + request->query));
    // The query is put back behind "?" only when it is not empty; only the local path and the kind
    // must come out the same.
    TG_FUZZ_CHECK (again.has_value() && again->localPath == request->localPath && again->kind == request->kind);

    switch (request->kind)
    {
        case tg::ResourceRequest::Kind::catalogue:
        {
            // A catalogue path has no empty segment and no trailing slash, and the address it is
            // forwarded to stays under the catalogue base.
            TG_FUZZ_CHECK (! request->localPath.contains ("//") && ! request->localPath.endsWithChar ('/'));
            const auto address = provider().forwardingAddress (*request);
            TG_FUZZ_CHECK (address.startsWith (catalogueBase) && isPlainAddress (address.toStdString()));
            break;
        }
        case tg::ResourceRequest::Kind::embedded:
        {
            TG_FUZZ_CHECK (request->fileName.isNotEmpty() && ! request->fileName.containsChar ('/'));
            // serveLocal may find nothing; when it serves a file, that file has a MIME type.
            if (const auto resource = provider().serveLocal (*request))
                TG_FUZZ_CHECK (resource->mimeType.isNotEmpty());
            break;
        }
        // These kinds have no rule beyond the common ones above.
        case tg::ResourceRequest::Kind::versions:
        case tg::ResourceRequest::Kind::capture:
        case tg::ResourceRequest::Kind::restore:
            break;
    }
}

void checkAddress (const juce::String& address)
{
    static const auto root = tg::WebView::getResourceProviderRoot();
    const auto path = tg::requestPathForAddress (address, root);
    // The two root checks must agree: a path comes back exactly when the address is under the
    // root.
    TG_FUZZ_CHECK (path.has_value() == tg::isAddressUnderRoot (address, root));
    if (! path)
        return;
    // A path taken from an address starts with "/" and is plain, and it then goes through the path
    // rules as well.
    TG_FUZZ_CHECK (path->startsWithChar ('/') && isPlainAddress (path->toStdString()));
    checkPath (*path);
}

juce::String textOf (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);

    // The input becomes the only field of a resource request frame, encoded and read back in one
    // piece, as the editor receives it.
    tg::webhost::Frame request;
    request.type = tg::webhost::FrameType::resourceRequest;
    request.id = 1;
    request.fields = { bytes };
    const auto stream = tg::webhost::encodeFrame (request);
    tg::webhost::FrameReader reader;
    reader.append (stream.data(), stream.size());
    const auto received = reader.next();
    TG_FUZZ_CHECK (received.has_value());
    const auto& address = received->field (0);
    // A frame's address arrives as the exact bytes, or empty when they are not a plain address.
    TG_FUZZ_CHECK (address == bytes || address.empty());
    TG_FUZZ_CHECK (isPlainAddress (address));
    checkAddress (textOf (address));

    // The raw bytes also go straight to the address and path rules, so those rules are tried on
    // text the frame would have emptied.
    checkAddress (textOf (bytes));
    checkPath (textOf (bytes));
    return 0;
}
