/*
 * Checks legalFileName, which turns a name proposed by the page into one a folder can hold.
 * Separators, listed punctuation and control characters are dropped, and outer spaces are trimmed.
 * A name left empty or made only of dots becomes the fallback. The second test shows long names
 * being cut to maxFileNameBytes of UTF-8 while a short extension survives.
 */
#include <gtest/gtest.h>
#include "editor/LegalFileName.h"

using namespace tg;

TEST (LegalFileName, NamesFromThePageBecomeNamesAFolderCanHold)
{
    // Separators vanish rather than split the name, so "../../etc/passwd" becomes one name with no
    // folder steps. Tabs, newlines, 0x07 and 0x7f are removed, "#" goes while "%" stays, and
    // non-ASCII UTF-8 letters pass through unchanged.
    const struct { const char* proposed; const char* expected; } cases[] = {
        { "groove.mid", "groove.mid" },
        { "a:b?.mid", "ab.mid" },
        { "../../etc/passwd", "....etcpasswd" },
        { "..\\..\\x.mid", "....x.mid" },
        { "  spaced out.mid  ", "spaced out.mid" },
        { "line\nbreak\t.mid", "linebreak.mid" },
        { "bell\x07.mid", "bell.mid" },
        { "del\x7f.mid", "del.mid" },
        { "Caf\xc3\xa9 groove.mid", "Caf\xc3\xa9 groove.mid" },
        { "100% #1 groove.mid", "100% 1 groove.mid" },
        // nothing left, or only dots: the default
        { "", "fallback.mid" },
        { ".", "fallback.mid" },
        { "..", "fallback.mid" },
        { "...", "fallback.mid" },
        { "   ", "fallback.mid" },
        { "/", "fallback.mid" },
        { "?:*", "fallback.mid" },
        { "./..", "fallback.mid" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (legalFileName (juce::String::fromUTF8 (c.proposed), "fallback.mid"), juce::String::fromUTF8 (c.expected)) << c.proposed;
}

TEST (LegalFileName, LongNamesFitALinuxFileSystemAndKeepTheirExtension)
{
    // Repeating this character builds names that are short in characters but long in bytes.
    const juce::String wide = juce::String::fromUTF8 ("\xe6\xbc\xa2"); // three bytes in UTF-8
    // The lower bound maxFileNameBytes - 3 allows for one three-byte character that could not fit
    // whole. The 300-letter case must keep at least 128 bytes. A 40-letter tail after the last dot
    // is too long to be kept as an extension, so no extension is required there.
    const struct { const char* what; juce::String proposed; juce::String extension; int atLeastBytes; } cases[] = {
        { "300 letters: the framework's 128 characters", juce::String::repeatedString ("a", 300) + ".mid", ".mid", 128 },
        { "120 wide characters: under the framework's 128, over 255 bytes", juce::String::repeatedString (wide, 120) + ".mid", ".mid", maxFileNameBytes - 3 },
        { "a long tail after the dot is no extension", juce::String::repeatedString (wide, 100) + "." + juce::String::repeatedString ("b", 40), {}, maxFileNameBytes - 3 },
    };
    for (const auto& c : cases)
    {
        const auto name = legalFileName (c.proposed, "fallback.mid");
        // Byte length, not character count, is held to the limit.
        EXPECT_LE ((int) name.getNumBytesAsUTF8(), maxFileNameBytes) << c.what;
        EXPECT_GE ((int) name.getNumBytesAsUTF8(), c.atLeastBytes) << c.what << ": cut no further than needed";
        if (c.extension.isNotEmpty())
            EXPECT_TRUE (name.endsWith (c.extension)) << c.what;
        // Whatever is cut comes off the end of the stem: the part before the last dot must be a
        // prefix of the name proposed.
        EXPECT_TRUE (c.proposed.startsWith (name.upToLastOccurrenceOf (".", false, false))) << c.what << ": the start is kept";
    }
}
