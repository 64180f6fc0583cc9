/*
 * Checks tg::isWellFormedUtf8 against a table of byte strings, each marked as well formed or not,
 * around the edges of every sequence length: overlong forms, surrogates, code points past
 * U+10FFFF, five-byte leads, stray continuation bytes and sequences cut short.
 */
#include <gtest/gtest.h>
#include "engine/Utf8.h"

#include <string>

TEST (Utf8, OnlyWellFormedSequencesAreText)
{
    struct Case { const char* what; std::string bytes; bool wellFormed; };
    // Strings with a zero byte inside are built with an explicit length, since a plain literal
    // would end at the zero; a zero byte alone is text, but one that interrupts a sequence is not.
    const Case cases[] = {
        { "empty", "", true },
        { "plain ASCII", "Fat Back #2.wav", true },
        { "a zero byte", std::string ("a\0b", 3), true },
        { "two-byte letter", "caf\xc3\xa9", true },
        { "three-byte letter", "\xe2\x82\xac", true },
        { "four-byte symbol", "\xf0\x9f\xa5\x81", true },
        { "largest code point", "\xf4\x8f\xbf\xbf", true },
        { "overlong S", "\xc1\x93", false },
        { "overlong slash", "\xc0\xaf", false },
        { "three-byte overlong", "\xe0\x80\xaf", false },
        { "four-byte overlong", "\xf0\x80\x80\xaf", false },
        { "UTF-16 surrogate", "\xed\xa0\x80", false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false },
        { "five-byte lead", "\xf8\x88\x80\x80\x80", false },
        { "lone continuation byte", "\xb3", false },
        { "sequence cut off at the end", "ab\xeb", false },
        { "sequence cut off by a zero byte", std::string ("\xe2\x82\0", 3), false },
        { "sequence cut off by ASCII", "\xc3" "a", false },
        { "0xff", "\xff", false },
    };
    // The size is passed explicitly, so embedded zero bytes reach the check instead of ending the
    // input.
    for (const auto& c : cases)
        EXPECT_EQ (tg::isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.what;
}
