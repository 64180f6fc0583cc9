/*
 * Tests ResourceProvider, which answers a page request synchronously through a callback with an
 * optional WebResource. A root path gets the embedded page, capture.wav a 16-bit WAV of the
 * current capture, and restore.wav the bytes from a RestoreWavSource. Other embedded BinaryData
 * files are found by their last path segment, and everything else is refused. parseResourceRequest
 * parses requests under larderapi/ and larderdl/, and forwardingAddress maps them onto
 * ContentProxySettings. ProviderTest gives each test a GUI initialiser and a fresh processor;
 * mimeTypeForFile is tested on its own.
 */
#include <gtest/gtest.h>
#include "editor/ResourceProvider.h"
#include "editor/WavCodec.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"

#include <BinaryData.h>
#include <cstring>

using namespace tg::test;

namespace
{
// Uses size(), not a terminator, so embedded zero bytes such as the tail of storedSource are kept.
std::vector<std::byte> bytesOf (const std::string& s)
{
    const auto* b = reinterpret_cast<const std::byte*> (s.data());
    return { b, b + s.size() };
}

// Finds a file by its original name with a linear search; an empty vector means no match, which
// the root check guards against.
std::vector<std::byte> embeddedBytes (const juce::String& fileName)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* id = BinaryData::namedResourceList[i];
        if (fileName == BinaryData::getNamedResourceOriginalFilename (id))
        {
            int size = 0;
            const auto* data = reinterpret_cast<const std::byte*> (BinaryData::getNamedResource (id, size));
            return { data, data + size };
        }
    }
    return {};
}

// Reads four bytes at "at" as a little-endian value, starting from the highest byte: 44 AC 00 00
// gives 0xAC44 = 44100.
std::uint32_t le32 (const std::vector<std::byte>& b, size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | (std::uint32_t) b[at + (size_t) i];
    return v;
}

/** The provider with one call answered synchronously; fails the test if the answer comes later. */
std::optional<tg::WebResource> serveNow (tg::ResourceProvider& provider, const juce::String& path)
{
    bool called = false;
    std::optional<tg::WebResource> answer;
    // "called" records whether the callback ran before serve returned; an answer given later is
    // reported as a failure.
    provider.serve (path, [&] (std::optional<tg::WebResource> r) { called = true; answer = std::move (r); });
    EXPECT_TRUE (called) << "no immediate answer for " << path;
    return answer;
}

struct ProviderTest : ::testing::Test
{
    // Keeps the framework's GUI side initialised for the lifetime of each test.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<ThimbleGrooveProcessor> processor = makeProcessor();
    // Ends in three zero bytes, so comparing the served bytes also checks that embedded zeros
    // survive.
    std::string storedSource = std::string ("RIFF....WAVEfmt stored-source") + std::string (3, '\0');

    // Prepares at 44100 Hz, then captures the given frames of a constant 0.5 left and -0.25 right
    // and stops.
    void captureFrames (int frames)
    {
        processor->prepareToPlay (44100.0, 512);
        processor->startCapture();
        runConstantBlock (*processor, frames, { 0.5f, -0.25f });
        processor->stopCapture();
    }

    tg::ResourceProvider::RestoreWavSource storedSourceWav()
    {
        // Reads storedSource at each call, so the bytes served are the current ones.
        return [this] { return juce::MemoryBlock (storedSource.data(), storedSource.size()); };
    }
};
} // namespace

// Matching is on the end of the name and is case-sensitive. Only the final ending counts
// ("data.json.html" is HTML). "html" with no dot, ".woff" next to ".woff2", and unknown endings
// all fall back to application/octet-stream.
TEST (MimeTypes, TheFirstMatchingEndingWinsAndCaseCounts)
{
    struct Case { const char* name; const char* type; };
    const Case cases[] = {
        { "plugin.html", "text/html" }, { "app.js", "text/javascript" }, { "plugin-ClEnyoal.css", "text/css" },
        { "mark.svg", "image/svg+xml" }, { "mark.png", "image/png" }, { "font.woff2", "font/woff2" },
        { "kick.wav", "audio/wav" }, { "versions.json", "application/json" },
        { "KICK.WAV", "application/octet-stream" }, { "font.woff", "application/octet-stream" },
        { "page.jsx", "application/octet-stream" }, { "clip.mp3", "application/octet-stream" },
        { "", "application/octet-stream" }, { "html", "application/octet-stream" },
        { "data.json.html", "text/html" }, { "bundle.css.js", "text/javascript" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tg::mimeTypeForFile (c.name), c.type) << c.name;
}

TEST_F (ProviderTest, PathsAreAnsweredByTheirKind)
{
    // 100 captured stereo frames give 44 + 100 × 2 × 2 = 444 bytes of 16-bit WAV.
    captureFrames (100);
    tg::ResourceProvider provider (*processor, {}, storedSourceWav());

    enum class Expect { root, capture, restore, refused };
    struct Case { const char* path; Expect expect; };
    // Root covers "", runs of slashes and plugin.html under any folder, with a well-formed query
    // ignored. capture.wav and restore.wav are special only at the top level, though leading
    // slashes are allowed. Refused paths include dot segments, escapes in the path, non-ASCII,
    // spaces, backslashes, broken or raw-character queries, control characters and scheme or drive
    // prefixes.
    const Case cases[] = {
        { "/", Expect::root }, { "", Expect::root }, { "////", Expect::root },
        { "plugin.html", Expect::root }, { "/plugin.html", Expect::root }, { "/assets/deep/plugin.html", Expect::root },
        { "/plugin.html?v=2&x=%20y", Expect::root },
        { "/capture.wav?id=3", Expect::capture }, { "capture.wav", Expect::capture }, { "//capture.wav?", Expect::capture },
        { "/restore.wav", Expect::restore }, { "restore.wav?id=1", Expect::restore },
        // Behind a folder these are ordinary file names, and no embedded file has them.
        { "/assets/capture.wav?id=3", Expect::refused }, { "x/restore.wav", Expect::refused },
        { "larderdl/other.json", Expect::refused }, { "Plugin.html", Expect::refused }, { "plugin.HTML", Expect::refused },
        { "/assets/", Expect::refused }, { "nosuchfile.js", Expect::refused }, { "larderapi/", Expect::refused },
        // Hostile or malformed requests.
        { "../plugin.html", Expect::refused }, { "/assets/../plugin.html", Expect::refused }, { "./plugin.html", Expect::refused },
        { "/assets/./capture.wav", Expect::refused }, { "..", Expect::refused }, { "/../../../etc/passwd", Expect::refused },
        { "%70lugin.html", Expect::refused }, { "plugin.html%00", Expect::refused }, { "assets%2f..%2fplugin.html", Expect::refused },
        { "..\\plugin.html", Expect::refused }, { "plugin .html", Expect::refused }, { "pl\xc3\xbcgin.html", Expect::refused },
        { "plugin.html?a=%zz", Expect::refused }, { "plugin.html?a=%2", Expect::refused }, { "plugin.html?a b", Expect::refused },
        { "plugin.html?a=<script>", Expect::refused }, { "capture.wav?id=\n", Expect::refused },
        { "file:///etc/passwd", Expect::refused }, { "C:/Windows/win.ini", Expect::refused },
    };
    // The embedded page that every root answer must match byte for byte.
    const auto root = embeddedBytes ("plugin.html");
    ASSERT_FALSE (root.empty());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto answer = serveNow (provider, juce::String::fromUTF8 (c.path));
        switch (c.expect)
        {
            case Expect::refused:
                EXPECT_FALSE (answer.has_value());
                break;
            case Expect::root:
                ASSERT_TRUE (answer.has_value());
                EXPECT_EQ (answer->mimeType, "text/html");
                EXPECT_EQ (answer->data, root);
                break;
            case Expect::capture:
                ASSERT_TRUE (answer.has_value());
                EXPECT_EQ (answer->mimeType, "audio/wav");
                EXPECT_EQ (answer->data.size(), 44u + 100u * 2u * 2u);
                break;
            case Expect::restore:
                ASSERT_TRUE (answer.has_value());
                EXPECT_EQ (answer->mimeType, "audio/wav");
                EXPECT_EQ (answer->data, bytesOf (storedSource));
                break;
        }
    }
}

// Very long names, long queries, long runs of slashes and names starting with either code point
// shown are all refused.
TEST_F (ProviderTest, HugeAndBinaryRequestsAreRefused)
{
    tg::ResourceProvider provider (*processor, {});
    const juce::String longName = juce::String::repeatedString ("a", 100000) + ".js";
    EXPECT_FALSE (serveNow (provider, longName).has_value());
    EXPECT_FALSE (serveNow (provider, "plugin.html?" + juce::String::repeatedString ("q=1&", 5000)).has_value());
    EXPECT_FALSE (serveNow (provider, juce::String::repeatedString ("/", 5000)).has_value());
    EXPECT_FALSE (serveNow (provider, juce::String::charToString (0x7f) + "plugin.html").has_value());
    EXPECT_FALSE (serveNow (provider, juce::String::charToString (0x202e) + "plugin.html").has_value());
}

// Every embedded file comes back with its own bytes and MIME type under each prefix. A prefix
// starting with "./" is refused, and an uppercase spelling of a name that has lowercase letters
// finds nothing.
TEST_F (ProviderTest, EmbeddedFilesAreFoundByTheirLastSegmentUnderAnyFolder)
{
    tg::ResourceProvider provider (*processor, {});
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]));
        const auto bytes = embeddedBytes (name);
        for (const auto& prefix : { "", "/", "/assets/", "./assets/x/", "a//b/" })
        {
            const juce::String path = juce::String (prefix) + name;
            SCOPED_TRACE (path);
            const auto answer = serveNow (provider, path);
            if (juce::String (prefix).startsWith ("./"))
            {
                EXPECT_FALSE (answer.has_value()) << "a \".\" segment is refused";
                continue;
            }
            ASSERT_TRUE (answer.has_value());
            EXPECT_EQ (answer->data, bytes);
            EXPECT_EQ (answer->mimeType, tg::mimeTypeForFile (name));
        }
        if (name.toUpperCase() != name)
            EXPECT_FALSE (serveNow (provider, "/assets/" + name.toUpperCase()).has_value()) << name;
    }
}

TEST_F (ProviderTest, CaptureIsServedAsSixteenBitWavOfWhatWasWrittenSoFar)
{
    tg::ResourceProvider provider (*processor, {});
    // Before any capture, and after one that recorded no frames, capture.wav is refused.
    EXPECT_FALSE (serveNow (provider, "capture.wav").has_value()) << "before any capture";

    processor->prepareToPlay (44100.0, 512);
    processor->startCapture();
    processor->stopCapture();
    EXPECT_FALSE (serveNow (provider, "capture.wav?id=1").has_value()) << "a capture that wrote nothing";

    captureFrames (300);
    const auto answer = serveNow (provider, "/capture.wav?id=2");
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->mimeType, "audio/wav");
    // 300 stereo frames × 4 bytes = 1200 data bytes after a 44-byte header. The header holds the
    // sample rate at offset 24 and the data size at offset 40.
    ASSERT_EQ (answer->data.size(), 44u + 300u * 4u);
    EXPECT_EQ (le32 (answer->data, 24), 44100u);
    EXPECT_EQ (le32 (answer->data, 40), 1200u);
    // First frame: left 0.5, right -0.25, as 16-bit little-endian.
    const auto sample = [&] (size_t at) { return (std::int16_t) ((unsigned) answer->data[at] | ((unsigned) answer->data[at + 1] << 8)); };
    EXPECT_EQ (sample (44), 16384);
    EXPECT_EQ (sample (46), -8192);
}

TEST_F (ProviderTest, RestoreIsFoundOnlyWhenTheEditorHoldsSourceBytes)
{
    tg::ResourceProvider withoutSource (*processor, {});
    // With no source, or with one that returns an empty block, restore.wav is refused.
    EXPECT_FALSE (serveNow (withoutSource, "restore.wav").has_value());

    tg::ResourceProvider emptySource (*processor, {}, [] { return juce::MemoryBlock(); });
    EXPECT_FALSE (serveNow (emptySource, "restore.wav").has_value()) << "a demo source keeps no WAV";

    std::string current = "first";
    tg::ResourceProvider provider (*processor, {});
    // The source is called again on every request, so changing current changes the next answer.
    provider.setRestoreWavSource ([&] { return juce::MemoryBlock (current.data(), current.size()); });
    EXPECT_EQ (serveNow (provider, "restore.wav")->data, bytesOf ("first"));
    current = "second";
    EXPECT_EQ (serveNow (provider, "/restore.wav")->data, bytesOf ("second")) << "nothing is cached between calls";
}

TEST_F (ProviderTest, ForwardedRequestsGoToTheConfiguredAddresses)
{
    tg::ContentProxySettings settings;
    settings.contentApiBase = "https://content.example/api/";
    settings.versionsAddress = "https://web.example/download/versions.json";
    tg::ResourceProvider provider (*processor, settings);

    struct Case { const char* path; const char* address; };
    // A path under larderapi/ is appended to contentApiBase. releases with no limit, or an empty
    // query, gets limit=200; any other query passes unchanged. larderdl/versions.json goes to
    // versionsAddress and drops its query.
    const Case cases[] = {
        { "larderapi/releases", "https://content.example/api/releases?limit=200" },
        { "/larderapi/releases", "https://content.example/api/releases?limit=200" },
        { "larderapi/releases?limit=5", "https://content.example/api/releases?limit=5" },
        { "larderapi/releases?", "https://content.example/api/releases?limit=200" },
        { "larderapi/releases/pack-7", "https://content.example/api/releases/pack-7" },
        { "larderapi/starter-loops?genre=funk&page=2", "https://content.example/api/starter-loops?genre=funk&page=2" },
        { "larderapi/search?q=a%20b+c", "https://content.example/api/search?q=a%20b+c" },
        { "larderapi/hits/preview-audio/x.mp3", "https://content.example/api/hits/preview-audio/x.mp3" },
        { "larderdl/versions.json", "https://web.example/download/versions.json" },
        { "larderdl/versions.json?t=123", "https://web.example/download/versions.json" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto request = tg::parseResourceRequest (c.path);
        ASSERT_TRUE (request.has_value());
        EXPECT_EQ (provider.forwardingAddress (*request), c.address);
    }
    // Dot segments, bad escapes and empty segments make the request fail to parse at all.
    for (const char* refused : { "larderapi/../admin", "larderapi/a/%2e%2e/b", "larderapi/x?y=%zz", "larderapi//x/../y" })
        EXPECT_FALSE (tg::parseResourceRequest (refused).has_value()) << refused;
}

TEST_F (ProviderTest, CatalogueNamesThePageEscapesAreForwardedAsOneSegmentEach)
{
    tg::ContentProxySettings settings;
    settings.contentApiBase = "https://content.example/api/";
    tg::ResourceProvider provider (*processor, settings);
    const std::string loops = "larderapi/plugin/starterloops/audio/";
    const std::string upstream = "https://content.example/api/plugin/starterloops/audio/";

    // Starter-loop addresses as the page builds them: the file name encoded as one component.
    struct Case { const char* fileName; std::string pagePath; std::optional<std::string> forwardedName; };
    // Each escaped name must decode to well-formed UTF-8 with no control characters, "/", "\\",
    // "." or "..", and no raw reserved character such as ":". A name that passes goes upstream as
    // one segment. Hex is uppercased and unreserved characters are unescaped, so "%2D%31" becomes
    // "-1".
    const Case cases[] = {
        { "Fat Back #2.wav", "Fat%20Back%20%232.wav", "Fat%20Back%20%232.wav" },
        { "Caf\xc3\xa9 Gr\xc3\xb6\xc3\x9f" "e.wav", "Caf%C3%A9%20Gr%C3%B6%C3%9Fe.wav", "Caf%C3%A9%20Gr%C3%B6%C3%9Fe.wav" },
        { "\xd0\x91\xd0\xb8\xd1\x82.wav", "%D0%91%D0%B8%D1%82.wav", "%D0%91%D0%B8%D1%82.wav" },
        { "it's (take 2)!*~.wav", "it's%20(take%202)!*~.wav", "it's%20(take%202)!*~.wav" },
        { "100%.wav", "100%25.wav", "100%25.wav" },
        // Another spelling of the same name goes upstream in the page's spelling.
        { "caf\xc3\xa9-1.wav", "caf%c3%a9%2D%31.wav", "caf%C3%A9-1.wav" },
        // A "/" inside a name could be read as a folder by the upstream.
        { "AC/DC.wav", "AC%2FDC.wav", std::nullopt },
        { "../secret", "..%2Fsecret", std::nullopt },
        { "..", "%2E%2E", std::nullopt },
        { ".", "%2e", std::nullopt },
        { "back\\slash", "back%5Cslash", std::nullopt },
        { "zero byte", "a%00b.wav", std::nullopt },
        { "line feed", "a%0Ab.wav", std::nullopt },
        { "C1 control", "a%C2%85b.wav", std::nullopt },
        { "overlong UTF-8", "%C1%93.wav", std::nullopt },
        { "UTF-16 surrogate", "%ED%A0%80.wav", std::nullopt },
        { "cut-off UTF-8", "caf%C3.wav", std::nullopt },
        { "broken escape", "a%2.wav", std::nullopt },
        { "escape without hex", "a%zz.wav", std::nullopt },
        { "escape cut by a slash", "a%2/F.wav", std::nullopt },
        { "unescaped character", "a:b.wav", std::nullopt },
        { "empty name", "", std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        const auto request = tg::parseResourceRequest (loops + c.pagePath);
        ASSERT_EQ (request.has_value(), c.forwardedName.has_value());
        if (request)
            EXPECT_EQ (provider.forwardingAddress (*request).toStdString(), upstream + *c.forwardedName);
    }

    // The same rules hold for every segment of a catalogue path.
    for (const char* path : { "larderapi/plugin//audio/a.wav", "larderapi/releases/", "larderapi/%2e%2e/admin",
                              "larderapi/a/%2E/b", "larderapi/a%2F..%2F..%2Fadmin", "larderapi/%72eleases/../x" })
        EXPECT_FALSE (tg::parseResourceRequest (path).has_value()) << path;

    // An escaped "?" is part of a name, never the start of a query.
    const auto named = tg::parseResourceRequest ("larderapi/releases%3flimit%3d5");
    ASSERT_TRUE (named.has_value());
    EXPECT_EQ (provider.forwardingAddress (*named), "https://content.example/api/releases%3Flimit%3D5");
}

TEST_F (ProviderTest, UnusableUpstreamAddressesAnswerAsUnreachable)
{
    struct Case { const char* base; const char* versions; };
    // Upstream addresses the provider will not use: an empty one, other schemes, one with no host,
    // one with a user part, and ones with no scheme.
    const Case cases[] = {
        { "", "" },
        { "ftp://content.example/", "file:///etc/versions.json" },
        { "javascript:alert(1)//", "data:application/json,{}" },
        { "https:///nohost/", "https://user@web.example/versions.json" },
        { "content.example/api/", "//web.example/versions.json" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.base);
        tg::ContentProxySettings settings;
        settings.contentApiBase = c.base;
        settings.versionsAddress = c.versions;
        tg::ResourceProvider provider (*processor, settings);
        for (const char* path : { "larderapi/releases", "larderapi/kits?x=1", "larderdl/versions.json" })
            EXPECT_FALSE (serveNow (provider, path).has_value()) << path;
        // No pending proxy requests shows that nothing was started for these refused paths.
        EXPECT_EQ (provider.getProxy().getNumPending(), 0);
    }
}
