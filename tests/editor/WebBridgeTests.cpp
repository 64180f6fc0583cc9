/*
 * Tests the bridge to the web helper: the frame codec, field text checks, navigation and
 * resource-path rules under the resource root, resource answers, the emitted event script, and
 * PendingResourceRequests. The codec packs a typed frame with an id and string fields into
 * length-prefixed bytes. FrameReader takes bytes through append and yields whole frames from next,
 * and once a frame is broken or oversized it stays failed. Address frames holding bytes outside
 * visible ASCII arrive with an empty field, while message and body frames keep their bytes.
 * Pending requests send one answer per request, drop replies after abandonAll or after their owner
 * is gone, and deliver worker replies on the message thread.
 */
#include <gtest/gtest.h>
#include "support/MessageLoop.h"
#include "editor/PinnedWebView.h"
#include "editor/ResourceProvider.h"
#include "editor/web/FrameCodec.h"
#include "editor/web/ResourceRequests.h"

#include <thread>

using tg::webhost::encodeFrame;
using tg::webhost::Frame;
using tg::webhost::FrameReader;
using tg::webhost::FrameType;

namespace
{
Frame sampleFrame (FrameType type, std::uint32_t id, std::vector<std::string> fields)
{
    Frame f;
    f.type = type;
    f.id = id;
    f.fields = std::move (fields);
    return f;
}

void expectSameFrame (const Frame& a, const Frame& b)
{
    EXPECT_EQ (a.type, b.type);
    EXPECT_EQ (a.id, b.id);
    EXPECT_EQ (a.fields, b.fields);
}

// Writes the length as four bytes, least significant first, then appends rest; 9 becomes 09 00 00
// 00. This lets a case forge a frame header by hand.
std::string withLength (std::uint32_t length, std::string rest = {})
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back ((char) ((length >> (8 * i)) & 0xff));
    return s + rest;
}
} // namespace

//==============================================================================
TEST (FrameCodec, FramesSurviveAnySplitOfTheStream)
{
    // Five bytes that include a zero, a newline, a carriage return and 0xff, to check that a field
    // carries raw bytes, including a zero.
    const std::string binary ("\0\x01\xff\n\r", 5);
    const Frame frames[] = {
        sampleFrame (FrameType::resourceRequest, 7, { "juce://juce.backend/plugin.html" }),
        sampleFrame (FrameType::resourceAnswer, 0xfffffffeu, { "200", "audio/wav", binary }),
        sampleFrame (FrameType::unload, 0, {}),
        sampleFrame (FrameType::scriptMessage, 1, { "", "{\"eventId\":\"x\"}" }),
    };
    std::string stream;
    for (const auto& f : frames)
        stream += encodeFrame (f);

    // Pieces of 1, 3 and 7 bytes cut through length prefixes and fields at shifting places, and
    // the last size feeds the whole stream at once. After each append the inner loop drains every
    // frame that has become whole.
    for (std::size_t piece : { (std::size_t) 1, (std::size_t) 3, (std::size_t) 7, stream.size() })
    {
        SCOPED_TRACE ("pieces of " + std::to_string (piece));
        FrameReader reader;
        std::vector<Frame> out;
        for (std::size_t pos = 0; pos < stream.size(); pos += piece)
        {
            reader.append (stream.data() + pos, std::min (piece, stream.size() - pos));
            while (auto f = reader.next())
                out.push_back (*f);
        }
        ASSERT_FALSE (reader.failed());
        ASSERT_EQ (out.size(), std::size (frames));
        for (std::size_t i = 0; i < out.size(); ++i)
            expectSameFrame (out[i], frames[i]);
        // Once every frame has been taken out, no bytes may stay buffered.
        EXPECT_EQ (reader.bufferedBytes(), 0u);
    }
}

TEST (FrameCodec, BrokenOrOversizedFramesStopTheReader)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // The forged payloads begin with five bytes before any field. A length of 4 is too short for
    // them. A length of 9 leaves 4 bytes for a field length of 100 that cannot fit. A length of 7
    // leaves 2 bytes where a 4-byte field length would start.
    const Case cases[] = {
        { "length above the limit", withLength ((std::uint32_t) tg::webhost::maxFrameBytes + 1) },
        { "length of all ones", withLength (0xffffffffu) },
        { "length shorter than type and id", withLength (4, std::string (4, '\0')) },
        { "field longer than its frame", withLength (9, std::string ("\x41\0\0\0\0", 5) + withLength (100)) },
        { "field length cut short", withLength (7, std::string ("\x41\0\0\0\0", 5) + std::string ("\x01\x00", 2)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FrameReader reader;
        reader.append (c.bytes.data(), c.bytes.size());
        EXPECT_FALSE (reader.next().has_value());
        EXPECT_TRUE (reader.failed());

        // Once failed, even a good frame is no longer read.
        const auto good = encodeFrame (sampleFrame (FrameType::quit, 0, {}));
        reader.append (good.data(), good.size());
        EXPECT_FALSE (reader.next().has_value());
    }
}

TEST (FrameCodec, TheSizeLimitHoldsOnBothSides)
{
    const auto f = sampleFrame (FrameType::resourceAnswer, 1, { "200", "text/plain", std::string (100, 'x') });
    // exact is the payload size. Encoding with a limit one below it gives empty output, and
    // encoding at exactly the limit succeeds.
    const auto exact = encodeFrame (f).size() - 4; // payload without its length prefix

    EXPECT_TRUE (encodeFrame (f, exact - 1).empty());
    const auto bytes = encodeFrame (f, exact);
    ASSERT_FALSE (bytes.empty());

    FrameReader tight (exact - 1);
    tight.append (bytes.data(), 4); // refused as soon as the length is known
    EXPECT_FALSE (tight.next().has_value());
    EXPECT_TRUE (tight.failed());

    FrameReader enough (exact);
    enough.append (bytes.data(), bytes.size());
    EXPECT_TRUE (enough.next().has_value());
}

// One byte short gives no frame but no failure either; the last byte completes the frame.
TEST (FrameCodec, AnIncompleteFrameWaitsForTheRest)
{
    const auto bytes = encodeFrame (sampleFrame (FrameType::navigate, 3, { "juce://juce.backend/" }));
    FrameReader reader;
    reader.append (bytes.data(), bytes.size() - 1);
    EXPECT_FALSE (reader.next().has_value());
    EXPECT_FALSE (reader.failed());
    reader.append (bytes.data() + bytes.size() - 1, 1);
    ASSERT_TRUE (reader.next().has_value());
}

namespace
{
/** Addresses no web engine hands over: each holds bytes outside visible ASCII. */
struct ForgedAddress
{
    const char* what;
    std::string bytes;
};

// Every case starts at the root. The run of 2000 two-byte pairs makes a 4000-byte path. The
// zero-byte case is built with an explicit length of 15, so the zero and the bytes after it stay
// in the string.
std::vector<ForgedAddress> forgedAddresses()
{
    const std::string root = "juce://juce.backend/";
    return {
        { "overlong UTF-8", root + "\xc1\x93" + "x.js" },
        { "a long run of overlong UTF-8", root + [] { std::string s; for (int i = 0; i < 2000; ++i) s += "\xc1\x93"; return s; }() },
        { "overlong slash", root + "assets\xc0\xaf..\xc0\xafplugin.html" },
        { "three-byte overlong", root + "\xe0\x80\xaf" + "plugin.html" },
        { "lone continuation byte", root + "\x80" + "plugin.html" },
        { "sequence cut off at the end", root + "plugin.html\xc3" },
        { "well-formed UTF-8 left unescaped", root + "caf\xc3\xa9.wav" },
        { "control character", root + "a\x01.js" },
        { "space", root + "a b.js" },
        { "delete", root + "a\x7f.js" },
        { "zero byte", root + std::string ("plugin.html\0.js", 15) },
    };
}
} // namespace

// For each of the three address-carrying types, every forged address comes out as one empty field
// with its id kept. A plain ASCII address with a query, a percent escape and a fragment comes out
// unchanged.
TEST (FrameCodec, AnAddressFromTheHelperThatIsNotPlainAsciiArrivesEmpty)
{
    const std::string plain = "juce://juce.backend/assets/app.js?v=%20x#top";
    for (const auto type : { FrameType::resourceRequest, FrameType::navigationRequest, FrameType::pageLoaded })
    {
        SCOPED_TRACE ((int) type);
        for (const auto& forged : forgedAddresses())
        {
            SCOPED_TRACE (forged.what);
            const auto bytes = encodeFrame (sampleFrame (type, 9, { forged.bytes }));
            FrameReader reader;
            reader.append (bytes.data(), bytes.size());
            const auto frame = reader.next();
            ASSERT_TRUE (frame.has_value());
            EXPECT_EQ (frame->id, 9u);
            ASSERT_EQ (frame->fields.size(), 1u);
            EXPECT_TRUE (frame->fields[0].empty());
        }
        const auto bytes = encodeFrame (sampleFrame (type, 9, { plain }));
        FrameReader reader;
        reader.append (bytes.data(), bytes.size());
        EXPECT_EQ (reader.next()->field (0), plain);
    }

    // Page messages and resource bodies are not addresses: their bytes pass untouched.
    for (const auto& forged : forgedAddresses())
    {
        // The same forged bytes sent in two fields must come back identical for messages, answers
        // and scripts to evaluate.
        for (const auto type : { FrameType::scriptMessage, FrameType::resourceAnswer, FrameType::evaluate })
        {
            const auto f = sampleFrame (type, 1, { forged.bytes, forged.bytes });
            const auto bytes = encodeFrame (f);
            FrameReader reader;
            reader.append (bytes.data(), bytes.size());
            expectSameFrame (*reader.next(), f);
        }
    }
}

TEST (FrameText, AFieldThatIsNotWellFormedUtf8BecomesNoText)
{
    // Every text the helper sends (page messages, a file input's accept list) becomes the
    // framework's text here; malformed bytes must never reach it.
    const std::pair<const char*, std::string> malformed[] = {
        { "overlong zero inside an accept list", ".gg\xe0\x80\x80gggg,.mid" },
        { "overlong slash", "a\xc0\xaf" "b" },
        { "four-byte overlong", "\xf0\x80\x80\xaf" },
        { "UTF-16 surrogate", "\xed\xa0\x80" },
        { "past U+10FFFF", "\xf4\x90\x80\x80" },
        { "lone continuation byte", "\x80x" },
        { "sequence cut off at the end", "caf\xc3" },
    };
    // Each malformed sequence must turn into empty text, not a partly decoded one.
    for (const auto& [what, bytes] : malformed)
    {
        SCOPED_TRACE (what);
        EXPECT_TRUE (tg::WebView::textOfField (bytes).isEmpty());
    }

    // Well-formed two-byte and four-byte sequences pass through as the same text.
    EXPECT_EQ (tg::WebView::textOfField ("caf\xc3\xa9 \xf0\x9f\xa5\x81"), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xf0\x9f\xa5\x81")));
    EXPECT_EQ (tg::WebView::textOfField (std::string ("a.mid\0\xe0\x80\x80", 9)), "a.mid"); // read up to the first zero byte
}

//==============================================================================
TEST (PinnedWebView, NavigationStaysUnderTheRoot)
{
    struct Case
    {
        const char* address;
        bool allowed;
    };
    // Only the exact scheme and host are allowed, with or without a path, query or fragment.
    // Lookalike hosts, a port, user info, changed case, other schemes, about:blank and the empty
    // string are refused.
    const Case cases[] = {
        { "juce://juce.backend/", true },
        { "juce://juce.backend", true },
        { "juce://juce.backend/plugin.html", true },
        { "juce://juce.backend/assets/app.js?v=2", true },
        { "juce://juce.backend/larderapi/releases?limit=5", true },
        { "juce://juce.backend?reload=1", true },
        { "juce://juce.backend#top", true },
        { "juce://juce.backend.evil/", false },
        { "juce://juce.backendx/plugin.html", false },
        { "juce://juce.backend:8080/", false },
        { "juce://juce.backend@evil.example/", false },
        { "JUCE://JUCE.BACKEND/", false },
        { "https://larder.example/", false },
        { "http://juce.backend/", false },
        { "about:blank", false },
        { "", false },
    };

    tg::test::becomeMessageThread();
    PinnedWebView view (PinnedWebView::Options{});
    for (const auto& c : cases)
        EXPECT_EQ (view.pageAboutToLoad (c.address), c.allowed) << c.address;
}

TEST (ResourcePaths, RequestsUnderTheRootReachTheProviderWithTheirPath)
{
    struct Case
    {
        const char* address;
        std::optional<const char*> path;
    };
    // The path is everything after the host, with "/" supplied where there is none, so "?x"
    // becomes "/?x"; ".." segments pass as written. Any other host gives no path.
    const Case cases[] = {
        { "juce://juce.backend/", "/" },
        { "juce://juce.backend", "/" },
        { "juce://juce.backend/plugin.html", "/plugin.html" },
        { "juce://juce.backend/capture.wav?id=3", "/capture.wav?id=3" },
        { "juce://juce.backend//a/../b", "//a/../b" },
        { "juce://juce.backend?x", "/?x" },
        { "juce://juce.backend.evil/plugin.html", std::nullopt },
        { "juce://other/plugin.html", std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto path = tg::requestPathForAddress (c.address, tg::WebView::getResourceProviderRoot());
        ASSERT_EQ (path.has_value(), c.path.has_value()) << c.address;
        if (path)
            EXPECT_EQ (*path, juce::String (*c.path)) << c.address;
    }
}

TEST (ResourcePaths, AddressesHoldingMalformedUtf8AreRefusedBeforeTheyAreTakenApart)
{
    // The framework's text type accepts these bytes; taking such a text apart used to write
    // past the end of the copy's buffer.
    const auto root = tg::WebView::getResourceProviderRoot();
    for (const auto& forged : forgedAddresses())
    {
        SCOPED_TRACE (forged.what);
        if (forged.bytes.find ('\0') != std::string::npos)
            continue; // a text ends at its first zero byte; the frame reader empties such addresses
        const auto address = juce::String::fromUTF8 (forged.bytes.data(), (int) forged.bytes.size());
        EXPECT_FALSE (tg::requestPathForAddress (address, root).has_value());
        EXPECT_FALSE (tg::isAddressUnderRoot (address, root));

        // Takes the bytes after ".backend" (8 characters), so the path begins at the root's slash
        // and parseResourceRequest is checked on it directly.
        const auto path = forged.bytes.substr (forged.bytes.find (".backend") + 8);
        EXPECT_FALSE (tg::parseResourceRequest (juce::String::fromUTF8 (path.data(), (int) path.size())).has_value());
    }
}

TEST (ResourcePaths, AnswersAlwaysCarryATypeAndMissingOnesAreA404)
{
    // The body holds a zero byte to check that the answer's body field keeps it. untyped carries a
    // type of only spaces, which the answer replaces with application/octet-stream.
    tg::WebResource wav { { std::byte { 'R' }, std::byte { 0 } }, "audio/wav" };
    tg::WebResource untyped { { std::byte { 1 } }, "  " };

    const auto found = tg::makeResourceAnswer (5, wav);
    EXPECT_EQ (found.type, FrameType::resourceAnswer);
    EXPECT_EQ (found.id, 5u);
    EXPECT_EQ (found.field (0), "200");
    EXPECT_EQ (found.field (1), "audio/wav");
    EXPECT_EQ (found.field (2), std::string ("R\0", 2));

    EXPECT_EQ (tg::makeResourceAnswer (6, untyped).field (1), "application/octet-stream");

    // A missing resource still gets a non-empty type alongside its 404.
    const auto missing = tg::makeResourceAnswer (7, std::nullopt);
    EXPECT_EQ (missing.field (0), "404");
    EXPECT_FALSE (missing.field (1).empty());
}

TEST (NativeEvents, PayloadsCannotBreakOutOfTheScript)
{
    auto* obj = new juce::DynamicObject();
    // The text holds a quote and bracket sequence, a newline, U+2028 and a closing script tag.
    obj->setProperty ("text", "\"); alert('x'); (\"\n\u2028</script>");
    const juce::var payload (obj);
    const auto script = tg::makeEmitScript ("tgFromNative", payload);

    // The script is one call whose second argument is a string holding the JSON payload.
    const juce::String prefix = "window.__JUCE__.backend.emitByBackend(\"tgFromNative\", ";
    ASSERT_TRUE (script.startsWith (prefix));
    ASSERT_TRUE (script.endsWith (");"));
    // Cuts off the known prefix and the trailing ");" to leave only the second argument. That
    // argument must parse as a JSON string whose content parses back to the original text.
    const auto literal = script.substring (prefix.length(), script.length() - 2);
    const auto decoded = juce::JSON::fromString (literal);
    ASSERT_TRUE (decoded.isString()) << literal;
    EXPECT_EQ (juce::JSON::parse (decoded.toString())["text"].toString(), obj->getProperty ("text").toString());
    EXPECT_FALSE (literal.containsChar ('\n'));
}

//==============================================================================
class PendingRequests : public ::testing::Test
{
protected:
    void SetUp() override { tg::test::becomeMessageThread(); }

    std::vector<std::pair<std::uint32_t, bool>> sent; // id, had a resource
    // Each answer sent is recorded as its id and whether a resource came with it.
    tg::PendingResourceRequests pending { [this] (std::uint32_t id, std::optional<tg::WebResource> r) { sent.emplace_back (id, r.has_value()); } };
};

// Answers go out in the order replies are given, not the order requests were opened. A second
// reply for an id sends nothing, and the outstanding count falls to 0.
TEST_F (PendingRequests, EachRequestIsAnsweredOnce)
{
    auto a = pending.open (1);
    auto b = pending.open (2);
    EXPECT_EQ (pending.outstanding(), 2u);

    b (std::nullopt);
    a (tg::WebResource { {}, "text/html" });
    a (tg::WebResource { {}, "text/html" });
    b (std::nullopt);

    const std::vector<std::pair<std::uint32_t, bool>> expected { { 2, false }, { 1, true } };
    EXPECT_EQ (sent, expected);
    EXPECT_EQ (pending.outstanding(), 0u);
}

// After abandonAll, a reply from before is dropped even though a new request has the same id 1. A
// reply that outlives its PendingResourceRequests sends nothing.
TEST_F (PendingRequests, AnswersForAGoneHelperOrAGoneViewAreDropped)
{
    auto beforeRestart = pending.open (1);
    pending.abandonAll();
    auto afterRestart = pending.open (1); // a new helper counts its ids from the start again

    beforeRestart (tg::WebResource {});
    EXPECT_TRUE (sent.empty());
    afterRestart (std::nullopt);
    ASSERT_EQ (sent.size(), 1u);

    tg::WebResourceReply outlivesTheView;
    {
        tg::PendingResourceRequests shortLived ([this] (std::uint32_t id, std::optional<tg::WebResource>) { sent.emplace_back (id, true); });
        outlivesTheView = shortLived.open (9);
    }
    outlivesTheView (tg::WebResource {});
    EXPECT_EQ (sent.size(), 1u);
}

// Both replies are given on a worker thread. Nothing is sent until the message loop is pumped on
// the test thread, and the tracked sender then runs on that same thread.
TEST_F (PendingRequests, AWorkerAnswerIsSentFromTheMessageThread)
{
    auto reply = pending.open (4);
    std::thread::id sentFrom;
    tg::PendingResourceRequests tracked ([&] (std::uint32_t, std::optional<tg::WebResource>) { sentFrom = std::this_thread::get_id(); });
    auto trackedReply = tracked.open (4);

    std::thread worker ([&] { reply (tg::WebResource {}); trackedReply (std::nullopt); });
    worker.join();
    EXPECT_TRUE (sent.empty()); // not before the message loop runs

    ASSERT_TRUE (tg::test::pumpUntil ([&] { return ! sent.empty() && sentFrom != std::thread::id(); }, 2000));
    EXPECT_EQ (sentFrom, std::this_thread::get_id());
}
