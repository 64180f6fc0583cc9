#include "editor/ResourceProvider.h"

#include "editor/WavCodec.h"
#include "engine/ThimbleGrooveProcessor.h"
#include "editor/web/FrameCodec.h"
#include <BinaryData.h>

namespace tg
{
namespace
{
// Far longer than any address the page builds; anything bigger is not one of ours.
constexpr int maxRequestBytes = 2048;

const juce::String rootDocument ("plugin.html");
const juce::String cataloguePrefix ("larderapi/");
const juce::String releasesPath ("larderapi/releases");
const juce::String releasesDefaultQuery ("?limit=200");
const juce::String versionsPath ("larderdl/versions.json");
const juce::String capturePath ("capture.wav");
const juce::String restorePath ("restore.wav");
const juce::String previewAudioMarker ("preview-audio");

bool isPlainPathChar (juce::juce_wchar c)
{
    return (c < 128 && juce::CharacterFunctions::isLetterOrDigit (c))
        || c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
}

bool isHexDigit (juce::juce_wchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Letters, digits and the characters an address allows in a query; "%" only as a complete escape.
bool isWellFormedQuery (const juce::String& query)
{
    static const juce::String allowed ("-_.~!$&'()*+,;=:@/?");
    for (int i = 0; i < query.length(); ++i)
    {
        const auto c = query[i];
        if (c == '%')
        {
            if (i + 2 >= query.length() || ! isHexDigit (query[i + 1]) || ! isHexDigit (query[i + 2]))
                return false;
            i += 2;
            continue;
        }
        const bool letterOrDigit = c < 128 && juce::CharacterFunctions::isLetterOrDigit (c);
        if (! letterOrDigit && ! allowed.containsChar (c))
            return false;
    }
    return true;
}

bool isWellFormedLocalPath (const juce::String& localPath)
{
    for (auto c : localPath)
        if (! isPlainPathChar (c))
            return false;
    // "." and ".." mean nothing to the embedded table and would climb out of the proxied folder upstream.
    for (const auto& segment : juce::StringArray::fromTokens (localPath, "/", {}))
        if (segment == "." || segment == "..")
            return false;
    return true;
}

std::vector<std::byte> toBytes (const void* data, std::size_t size)
{
    const auto* begin = static_cast<const std::byte*> (data);
    return std::vector<std::byte> (begin, begin + size);
}
} // namespace

juce::String mimeTypeForFile (const juce::String& fileName)
{
    static const std::pair<const char*, const char*> table[] = {
        { ".html", "text/html" },
        { ".js", "text/javascript" },
        { ".css", "text/css" },
        { ".svg", "image/svg+xml" },
        { ".png", "image/png" },
        { ".woff2", "font/woff2" },
        { ".wav", "audio/wav" },
        { ".json", "application/json" },
    };
    for (const auto& [suffix, type] : table)
        if (fileName.endsWith (suffix))
            return type;
    return "application/octet-stream";
}

std::optional<ResourceRequest> parseResourceRequest (const juce::String& path)
{
    // Raw bytes first: taking apart a text that holds malformed UTF-8 overruns its buffer.
    const auto bytes = path.toStdString();
    if (bytes.size() > (std::size_t) maxRequestBytes || ! webhost::isPlainAddress (bytes))
        return std::nullopt;

    ResourceRequest request;
    const int queryStart = path.indexOfChar ('?');
    request.localPath = queryStart >= 0 ? path.substring (0, queryStart) : path;
    request.query = queryStart >= 0 ? path.substring (queryStart + 1) : juce::String();

    while (request.localPath.startsWithChar ('/'))
        request.localPath = request.localPath.substring (1);
    if (request.localPath.isEmpty())
        request.localPath = rootDocument;

    if (! isWellFormedLocalPath (request.localPath) || ! isWellFormedQuery (request.query))
        return std::nullopt;

    if (request.localPath.startsWith (cataloguePrefix))
    {
        if (request.localPath.length() == cataloguePrefix.length())
            return std::nullopt; // no catalogue path to ask for
        request.kind = ResourceRequest::Kind::catalogue;
    }
    else if (request.localPath == versionsPath)
        request.kind = ResourceRequest::Kind::versions;
    else if (request.localPath == capturePath)
        request.kind = ResourceRequest::Kind::capture;
    else if (request.localPath == restorePath)
        request.kind = ResourceRequest::Kind::restore;
    else
    {
        request.kind = ResourceRequest::Kind::embedded;
        request.fileName = request.localPath.fromLastOccurrenceOf ("/", false, false);
        if (request.fileName.isEmpty())
            return std::nullopt;
    }
    return request;
}

std::optional<WebResource> findEmbeddedResource (const juce::String& fileName)
{
    if (fileName.isEmpty())
        return std::nullopt;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* id = BinaryData::namedResourceList[i];
        const char* recorded = BinaryData::getNamedResourceOriginalFilename (id);
        if (recorded == nullptr || fileName != juce::String::fromUTF8 (recorded))
            continue;
        int size = 0;
        const char* data = BinaryData::getNamedResource (id, size);
        WebResource resource;
        if (data != nullptr && size > 0)
            resource.data = toBytes (data, (std::size_t) size);
        resource.mimeType = mimeTypeForFile (fileName);
        return resource;
    }
    return std::nullopt;
}

ResourceProvider::ResourceProvider (ThimbleGrooveProcessor& p, ContentProxySettings proxySettings, RestoreWavSource restore)
    : processor (p), restoreWav (std::move (restore)), proxy (std::move (proxySettings))
{
}

juce::String ResourceProvider::forwardingAddress (const ResourceRequest& request) const
{
    const auto& settings = proxy.getSettings();
    if (request.kind == ResourceRequest::Kind::versions)
        return isForwardableAddress (settings.versionsAddress) ? settings.versionsAddress : juce::String();

    if (request.kind != ResourceRequest::Kind::catalogue || ! isForwardableAddress (settings.contentApiBase))
        return {};

    auto address = settings.contentApiBase;
    if (! address.endsWithChar ('/'))
        address << '/';
    address << request.localPath.substring (cataloguePrefix.length());
    if (request.query.isNotEmpty())
        address << '?' << request.query;
    else if (request.localPath == releasesPath)
        address << releasesDefaultQuery;
    return address;
}

std::optional<WebResource> ResourceProvider::serveLocal (const ResourceRequest& request) const
{
    switch (request.kind)
    {
        case ResourceRequest::Kind::capture:
        {
            std::vector<std::vector<float>> channels;
            double rate = 0.0;
            if (! processor.getCapturedAudio (channels, rate) || channels.empty() || channels.front().empty())
                return std::nullopt;
            const auto file = writeCaptureWav (channels, rate);
            return WebResource { toBytes (file.data(), file.size()), "audio/wav" };
        }
        case ResourceRequest::Kind::restore:
        {
            if (restoreWav == nullptr)
                return std::nullopt;
            const auto wav = restoreWav();
            if (wav.isEmpty())
                return std::nullopt;
            return WebResource { toBytes (wav.getData(), wav.getSize()), "audio/wav" };
        }
        case ResourceRequest::Kind::embedded:
            return findEmbeddedResource (request.fileName);
        case ResourceRequest::Kind::catalogue:
        case ResourceRequest::Kind::versions:
            break;
    }
    return std::nullopt;
}

void ResourceProvider::serve (const juce::String& path, WebResourceReply reply)
{
    if (reply == nullptr)
        return;
    const auto request = parseResourceRequest (path);
    if (! request)
    {
        reply (std::nullopt);
        return;
    }

    if (request->kind == ResourceRequest::Kind::catalogue || request->kind == ResourceRequest::Kind::versions)
    {
        const auto address = forwardingAddress (*request);
        if (address.isEmpty())
        {
            reply (std::nullopt); // no upstream configured: the same as one that cannot be reached
            return;
        }
        const bool audio = request->kind == ResourceRequest::Kind::catalogue && request->localPath.contains (previewAudioMarker);
        proxy.fetch (address, audio ? "audio/mpeg" : "application/json", std::move (reply));
        return;
    }

    reply (serveLocal (*request));
}
} // namespace tg
