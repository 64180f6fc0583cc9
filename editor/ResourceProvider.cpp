#include "editor/ResourceProvider.h"

#include "editor/WavCodec.h"
#include "engine/ThimbleGrooveProcessor.h"
#include "engine/Utf8.h"
#include "editor/web/FrameCodec.h"
#include <BinaryData.h>
#include <algorithm>
#include <cstring>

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

// The characters the page's component encoding leaves as they are; everything else in a
// catalogue segment arrives, and leaves again, as a "%" escape.
bool isComponentChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || (c != '\0' && std::strchr ("-_.!~*'()", c) != nullptr);
}

int hexValue (char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/** Well-formed UTF-8 holding no control character (C0, DEL or C1) and no separator: the only
    kind of name the page can encode into one segment. */
bool isSegmentName (const std::string& name)
{
    if (! isWellFormedUtf8 (name.data(), name.size()))
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        const auto c = static_cast<unsigned char> (name[i]);
        // U+0080 to U+009F are C2 80 to C2 9F; a C2 here always leads a whole sequence.
        const bool c1Control = c == 0xc2 && static_cast<unsigned char> (name[i + 1]) <= 0x9f;
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c1Control)
            return false;
    }
    return true;
}

/** A catalogue path with every segment decoded once, judged, and encoded again the page's way.
    The upstream then sees exactly the segments the page meant: a "%2F" or "%2E%2E" cannot become
    a separator or a step up on a server that decodes before it routes. nullopt when a segment is
    empty, "." or "..", holds a broken escape or a character that is neither plain nor escaped,
    or decodes to something no name holds. */
std::optional<juce::String> canonicalCataloguePath (const std::string& path)
{
    static const char* hexDigits = "0123456789ABCDEF";
    std::string result;
    std::size_t start = 0;
    while (start <= path.size())
    {
        const auto slash = std::min (path.find ('/', start), path.size());
        std::string name;
        for (std::size_t i = start; i < slash; ++i)
        {
            if (path[i] == '%')
            {
                const int high = i + 2 < slash ? hexValue (path[i + 1]) : -1;
                const int low = i + 2 < slash ? hexValue (path[i + 2]) : -1;
                if (high < 0 || low < 0)
                    return std::nullopt;
                name.push_back (static_cast<char> (high * 16 + low));
                i += 2;
            }
            else if (isComponentChar (path[i]))
                name.push_back (path[i]);
            else
                return std::nullopt;
        }
        if (name.empty() || name == "." || name == ".." || ! isSegmentName (name))
            return std::nullopt;

        if (! result.empty())
            result.push_back ('/');
        for (const auto c : name)
        {
            if (isComponentChar (c))
                result.push_back (c);
            else
            {
                const auto byte = static_cast<unsigned char> (c);
                result.push_back ('%');
                result.push_back (hexDigits[byte >> 4]);
                result.push_back (hexDigits[byte & 0x0f]);
            }
        }
        start = slash + 1;
    }
    return juce::String (result);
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

    if (! isWellFormedQuery (request.query))
        return std::nullopt;

    if (request.localPath.startsWith (cataloguePrefix))
    {
        // Catalogue names come from the network and are escaped by the page, so only here may a
        // path hold escapes.
        const auto remainder = canonicalCataloguePath (request.localPath.substring (cataloguePrefix.length()).toStdString());
        if (! remainder)
            return std::nullopt;
        request.localPath = cataloguePrefix + *remainder;
        request.kind = ResourceRequest::Kind::catalogue;
        return request;
    }

    if (! isWellFormedLocalPath (request.localPath))
        return std::nullopt;

    if (request.localPath == versionsPath)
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
