/*
 * Converts file-system path bytes to and from framework text so that the framework is only ever
 * given well-formed UTF-8. A helper measures each well-formed UTF-8 sequence at a position.
 * readableText copies such sequences and turns every other byte into its Windows-1252 character.
 * pathForPage instead percent-escapes those bytes, and "%", behind the bytes prefix, so that
 * pathFromPage can restore the exact bytes. Every text built here comes from bytes that are
 * well-formed or have just been made so.
 */
#include "editor/PathText.h"
#include "engine/Utf8.h"

#include <cstring>

namespace tg
{
namespace
{
/** The length of the well-formed UTF-8 sequence that starts at `at`, or 0 when none does. */
std::size_t sequenceAt (std::string_view bytes, std::size_t at)
{
    const auto lead = (unsigned char) bytes[at];
    // The lead byte alone sets the claimed length: below 0x80 one byte, 110xxxxx two, 1110xxxx
    // three, 11110xxx four, and a continuation byte or 0xf8 and above none; for example 0xe9
    // claims three.
    const std::size_t length = lead < 0x80 ? 1 : (lead & 0xe0) == 0xc0 ? 2 : (lead & 0xf0) == 0xe0 ? 3 : (lead & 0xf8) == 0xf0 ? 4 : 0;
    // A sequence cut short by the end of the bytes counts as none.
    if (length == 0 || bytes.size() - at < length)
        return 0;
    // The claim must still pass the full check, so 0xe9 followed by "K" gives 0 and the byte is
    // handled on its own.
    return isWellFormedUtf8 (bytes.data() + at, length) ? length : 0;
}

/** Windows-1252's characters for 0x80 to 0x9f; 0 where the code has none. */
constexpr juce::juce_wchar windows1252High[32] = {
    0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017d, 0,
    0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0, 0x017e, 0x0178,
};

juce::juce_wchar windows1252 (unsigned char byte)
{
    // Needs a byte of 0x80 or more. From 0xa0 up the byte is its own code point, as in Latin-1, so
    // 0xe9 gives U+00E9.
    if (byte >= 0xa0)
        return byte;
    const auto c = windows1252High[byte - 0x80];
    // 0x80 gives U+20AC, while 0x81, one of the empty entries, gives U+FFFD.
    return c != 0 ? c : (juce::juce_wchar) 0xfffd;
}

int hexValue (juce::juce_wchar c)
{
    if (c >= '0' && c <= '9')
        return (int) (c - '0');
    if (c >= 'A' && c <= 'F')
        return (int) (c - 'A' + 10);
    return -1; // small letters are not written, so they are not read: one spelling per path
}

juce::String textOfValidBytes (std::string_view bytes)
{
    // An empty view may carry a null data pointer, so it is answered with an empty text without
    // reading it.
    return bytes.empty() ? juce::String() : juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}
} // namespace

PathBytes bytesOf (const juce::String& text)
{
    // The framework keeps its text as UTF-8 bytes and hands them out unchanged.
    const char* raw = text.toRawUTF8();
    // strlen stops at the first zero byte, which no path the file system holds contains.
    return PathBytes (raw, std::strlen (raw));
}

juce::String readableText (std::string_view bytes)
{
    if (isWellFormedUtf8 (bytes.data(), bytes.size()))
        return textOfValidBytes (bytes);
    std::string out;
    // Each stray byte grows to two or three UTF-8 bytes (0xe9 to C3 A9, 0x80 to E2 82 AC), so
    // doubling is a first guess and not a bound.
    out.reserve (bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size();)
    {
        if (const auto n = sequenceAt (bytes, i); n > 0)
        {
            out.append (bytes.data() + i, n);
            i += n;
            continue;
        }
        char encoded[8] = {};
        // The length is asked for separately because write only fills the zeroed buffer; "Caf\xe9"
        // ends up as "Café".
        const auto written = juce::CharPointer_UTF8::getBytesRequiredFor (windows1252 ((unsigned char) bytes[i]));
        juce::CharPointer_UTF8 (encoded).write (windows1252 ((unsigned char) bytes[i]));
        out.append (encoded, written);
        ++i;
    }
    return textOfValidBytes (out);
}

juce::String pathForPage (std::string_view bytes)
{
    if (isWellFormedUtf8 (bytes.data(), bytes.size()))
        return textOfValidBytes (bytes);
    static const char* hex = "0123456789ABCDEF";
    // For example "/Caf\xe9" becomes "bytes:/Caf%E9", and a literal "%" becomes "%25", so that
    // every "%" in the result starts an escape.
    std::string out (bytesPathPrefix);
    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto n = sequenceAt (bytes, i);
        if (n > 0 && bytes[i] != '%')
        {
            out.append (bytes.data() + i, n);
            i += n;
            continue;
        }
        // A byte that starts no well-formed sequence is escaped alone, and the walk resumes at the
        // very next byte, so "E9 4B" gives "%E9K".
        const auto b = (unsigned char) bytes[i++];
        out += '%';
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return textOfValidBytes (out);
}

std::optional<PathBytes> pathFromPage (const juce::String& text)
{
    if (! text.startsWith (bytesPathPrefix))
        return bytesOf (text);
    // The prefix is ASCII, so its strlen is also its length in bytes.
    const auto escaped = bytesOf (text).substr (std::strlen (bytesPathPrefix));
    PathBytes out;
    out.reserve (escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i)
    {
        if (escaped[i] != '%')
        {
            out += escaped[i];
            continue;
        }
        // A "%" needs two more bytes, so a text ending in "%E" gives nothing.
        if (escaped.size() - i < 3)
            return std::nullopt;
        const int high = hexValue ((unsigned char) escaped[i + 1]), low = hexValue ((unsigned char) escaped[i + 2]);
        // "%00" is refused because a zero byte would cut the path short; small hex letters fail
        // too, so "%e9" gives nothing.
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        // "%E9" gives 14 × 16 + 9 = 233, the byte 0xe9; the loop's own step then passes the second
        // digit.
        out += (char) (high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<juce::File> fileOf (std::string_view bytes)
{
    // Empty bytes or bytes that are not UTF-8 give no file, so the framework's file type never
    // holds undecodable bytes.
    if (bytes.empty() || ! isWellFormedUtf8 (bytes.data(), bytes.size()))
        return std::nullopt;
    return juce::File (textOfValidBytes (bytes));
}

std::string_view lastNameOf (std::string_view path)
{
    const auto slash = path.rfind ('/');
    // "/a/b.wav" gives "b.wav", "/a/" gives "", and a path with no slash is returned whole.
    return slash == std::string_view::npos ? path : path.substr (slash + 1);
}
} // namespace tg
