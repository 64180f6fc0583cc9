/*
 * Tests the PathText functions that carry file path bytes to the page as text and back.
 * readableText turns any byte name into well-formed UTF-8 for display. pathForPage leaves a UTF-8
 * path as it is; otherwise it prefixes "bytes:" and percent-escapes the bytes that are not UTF-8,
 * and "%" itself. pathFromPage reverses that exactly. fileOf gives a framework File only for UTF-8
 * bytes, and lastNameOf cuts at the last slash.
 */
#include <gtest/gtest.h>
#include "editor/PathText.h"
#include "engine/Utf8.h"

using namespace tg;

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// True when the string's bytes, from bytesOf, pass isWellFormedUtf8.
bool isText (const juce::String& s)
{
    const auto bytes = bytesOf (s);
    return isWellFormedUtf8 (bytes.data(), bytes.size());
}
} // namespace

TEST (PathText, NamesThatAreNotUtf8ReadAsWindows1252AndUtf8StaysAsItIs)
{
    const struct { const char* bytes; const char* shown; } cases[] = {
        { "Kick 01.wav", "Kick 01.wav" },
        { "Caf\xc3\xa9 Kicks", "Caf\xc3\xa9 Kicks" },                       // UTF-8 already
        { "Caf\xe9 Kicks", "Caf\xc3\xa9 Kicks" },                           // Latin-1 é
        { "Snare\x80.wav", "Snare\xe2\x82\xac.wav" },                       // Windows-1252 €
        { "\x93quoted\x94", "\xe2\x80\x9cquoted\xe2\x80\x9d" },
        { "gap\x81.wav", "gap\xef\xbf\xbd.wav" },                           // a byte the code leaves empty
        { "kick.\xafwav", "kick.\xc2\xafwav" },
        { "d\xc3\xa9j\xe0 vu", "d\xc3\xa9j\xc3\xa0 vu" },                   // UTF-8 and Latin-1 mixed
        { "cut \xf0\x9f\xa5", "cut \xc3\xb0\xc5\xb8\xc2\xa5" },             // a sequence cut short
        { "\xc0\xaf", "\xc3\x80\xc2\xaf" },                                 // an overlong "/" is no "/"
        { "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac" },                 // a UTF-16 surrogate
    };
    // Each shown name must match, be well-formed UTF-8 and contain no "/", since none of these
    // inputs has a plain "/" byte.
    for (const auto& c : cases)
    {
        const auto shown = readableText (c.bytes);
        EXPECT_EQ (shown, utf8 (c.shown)) << c.bytes;
        EXPECT_TRUE (isText (shown)) << c.bytes;
        EXPECT_FALSE (shown.containsChar ('/')) << c.bytes;
    }
}

TEST (PathText, APathGoesToThePageAsTextAndComesBackAsTheSameBytes)
{
    // The "%" in a path stays plain in the text form but becomes %25 in the "bytes:" form, where
    // "%" starts an escape.
    const struct { const char* bytes; const char* forPage; } cases[] = {
        { "/home/me/Music/Kick.wav", "/home/me/Music/Kick.wav" },
        { "/home/me/100% Kicks/k.wav", "/home/me/100% Kicks/k.wav" },       // text stays as it is, "%" too
        { "/home/me/Caf\xc3\xa9/k.wav", "/home/me/Caf\xc3\xa9/k.wav" },
        { "/home/me/Caf\xe9/k.wav", "bytes:/home/me/Caf%E9/k.wav" },
        { "/p/100% d\xe9j\xe0.wav", "bytes:/p/100%25 d%E9j%E0.wav" },
        { "/p/\xc3\xa9\xff", "bytes:/p/\xc3\xa9%FF" },                        // the well-formed part stays readable
    };
    for (const auto& c : cases)
    {
        const auto text = pathForPage (c.bytes);
        EXPECT_EQ (text, utf8 (c.forPage)) << c.bytes;
        EXPECT_TRUE (isText (text)) << c.bytes;
        // Reading the page's text back must give the exact original bytes.
        EXPECT_EQ (pathFromPage (text), std::optional<PathBytes> (c.bytes)) << c.bytes;
    }
}

TEST (PathText, AnEscapedPathThatIsBrokenOrHidesAZeroByteNamesNothing)
{
    // Refused: a truncated escape, a non-hex digit, lowercase hex, an escaped zero byte and a lone
    // "%". A "bytes:" path with no escapes only has its prefix removed.
    for (const char* text : { "bytes:/p/%E", "bytes:/p/%G0.wav", "bytes:/p/%e9.wav", "bytes:/p/%00.wav", "bytes:/p/%" })
        EXPECT_FALSE (pathFromPage (text).has_value()) << text;
    EXPECT_EQ (pathFromPage ("bytes:/p/plain.wav"), std::optional<PathBytes> ("/p/plain.wav"));
}

TEST (PathText, OnlyUtf8BytesBecomeAFrameworkFileAndTheLastNameIsCutAtTheLastSlash)
{
    // fileOf needs non-empty, well-formed UTF-8. lastNameOf returns everything after the last "/",
    // the whole text when there is none, and "" when the path ends with "/".
    EXPECT_EQ (fileOf ("/tmp/Caf\xc3\xa9"), std::optional<juce::File> (juce::File (utf8 ("/tmp/Caf\xc3\xa9"))));
    EXPECT_FALSE (fileOf ("/tmp/Caf\xe9").has_value());
    EXPECT_FALSE (fileOf ("").has_value());
    EXPECT_EQ (lastNameOf ("/a/b/c.wav"), "c.wav");
    EXPECT_EQ (lastNameOf ("c.wav"), "c.wav");
    EXPECT_EQ (lastNameOf ("/a/"), "");
}
