#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <string>
#include <string_view>

namespace tg
{
/** A path as the file system holds it: bytes. Linux takes any byte but "/" and zero in a
    name, and sample packs unpacked from archives made elsewhere carry Latin-1 or Windows-1252
    names ("Caf\xe9 Kicks"). The framework's text and file types must never hold such bytes:
    they step over the terminator, copy a negative size or loop for ever. So paths from the
    file system, a chooser or a drop stay bytes, and become text only through these functions.
    Any thread. */
using PathBytes = std::string;

/** The bytes a framework text holds, as stored: never decoded, so they are what the file
    system or the chooser handed over, well-formed or not. */
PathBytes bytesOf (const juce::String& text);

/** A name or path to show: UTF-8 text as it is; every byte that is not part of well-formed
    UTF-8 read as Windows-1252 (a superset of Latin-1), the five bytes that code leaves empty
    as U+FFFD. Never holds "/" where the bytes do not. */
juce::String readableText (std::string_view bytes);

/** How the page names a path so that it can hand it back for reading: the text itself when
    the bytes are UTF-8; otherwise `bytesPathPrefix` and the bytes with every byte that is not
    part of well-formed UTF-8, and every "%", written as "%" and two capital hex digits. The
    page keeps the text as an opaque address; only the native side reads it. */
juce::String pathForPage (std::string_view bytes);

/** The bytes of a path the page names in either form; nothing for a broken escaped form or
    one that would put a zero byte into the path. */
std::optional<PathBytes> pathFromPage (const juce::String& text);

/** Starts every path that `pathForPage` had to escape; no absolute path starts so. */
inline constexpr const char* bytesPathPrefix = "bytes:";

/** The framework's file for bytes that are UTF-8 text; nothing otherwise. */
std::optional<juce::File> fileOf (std::string_view bytes);

/** The last name of a path ("" for "/" and for a path ending in "/"). */
std::string_view lastNameOf (std::string_view path);
} // namespace tg
