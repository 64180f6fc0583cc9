#pragma once

#include "engine/Utf8.h"

#include <juce_core/juce_core.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tg
{
/** Writes the framework's binary tree stream byte for byte as `juce::ValueTree::writeToStream`
    writes it, straight from the caller's texts and bytes: no tree, no values and no stream are
    built on the way. The caller gives each tree's type and property count, its properties in
    order, then its child count and children. A sink is anything with
    `void write (const void*, std::size_t)`: run once with a ByteCounter to learn the size, then
    into a block of that size with a ByteFiller. */
template <typename Sink>
class TreeStreamWriter
{
public:
    /** Values at least this long cannot be expressed in the stream's 31-bit lengths; they are
        written empty, as no reader could take them whole. */
    static constexpr std::size_t tooLongBytes = (std::size_t) INT_MAX - 2;

    explicit TreeStreamWriter (Sink& s) : sink (s) {}

    void beginTree (std::string_view type, int numProperties)
    {
        string (type);
        compressedInt (numProperties);
    }

    void beginChildren (int numChildren) { compressedInt (numChildren); }

    void intProperty (std::string_view name, int value)
    {
        string (name);
        compressedInt (5);
        byte (intMarker);
        littleEndian ((std::uint32_t) value, 4);
    }

    void boolProperty (std::string_view name, bool value)
    {
        string (name);
        compressedInt (1);
        byte (value ? trueMarker : falseMarker);
    }

    void doubleProperty (std::string_view name, double value)
    {
        string (name);
        compressedInt (9);
        byte (doubleMarker);
        std::uint64_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        littleEndian (bits, 8);
    }

    void textProperty (std::string_view name, const juce::String& text)
    {
        // The framework writes a text's characters encoded afresh, and its terminator. Well-formed
        // text is its own encoding and goes out as it lies; anything else is encoded the way the
        // framework would, in a copy.
        static_assert (sizeof (*juce::String().getCharPointer().getAddress()) == 1, "the framework's text must be UTF-8 inside");
        const char* raw = text.toRawUTF8();
        std::size_t length = std::strlen (raw);
        juce::HeapBlock<char> encoded;
        if (! isWellFormedUtf8 (raw, length))
        {
            length = text.getNumBytesAsUTF8();
            encoded.malloc (length + 1);
            text.copyToUTF8 (encoded, length + 1);
            raw = encoded;
        }
        if (length >= tooLongBytes)
            length = 0;
        string (name);
        compressedInt ((int) length + 2);
        byte (stringMarker);
        sink.write (raw, length);
        byte (0);
    }

    void binaryProperty (std::string_view name, const void* data, std::size_t size)
    {
        if (size >= tooLongBytes)
            size = 0;
        string (name);
        compressedInt ((int) size + 1);
        byte (binaryMarker);
        if (size > 0)
            sink.write (data, size);
    }

private:
    enum Marker : std::uint8_t { intMarker = 1, trueMarker = 2, falseMarker = 3, doubleMarker = 4, stringMarker = 5,
                                 binaryMarker = 8 };

    void byte (std::uint8_t b) { sink.write (&b, 1); }

    void string (std::string_view text)
    {
        sink.write (text.data(), text.size());
        byte (0);
    }

    void littleEndian (std::uint64_t value, int numBytes)
    {
        std::uint8_t bytes[8];
        for (int i = 0; i < numBytes; ++i)
            bytes[i] = (std::uint8_t) (value >> (8 * i));
        sink.write (bytes, (std::size_t) numBytes);
    }

    /** A size byte (the number of bytes that follow, the top bit the sign), then the magnitude's
        bytes, lowest first and no more than it needs. */
    void compressedInt (int value)
    {
        auto magnitude = value < 0 ? (std::uint32_t) -(std::int64_t) value : (std::uint32_t) value;
        std::uint8_t bytes[5];
        std::uint8_t n = 0;
        while (magnitude > 0)
        {
            bytes[++n] = (std::uint8_t) magnitude;
            magnitude >>= 8;
        }
        bytes[0] = (std::uint8_t) (n | (value < 0 ? 0x80 : 0));
        sink.write (bytes, (std::size_t) n + 1);
    }

    Sink& sink;
};

/** A sink that only counts. */
struct ByteCounter
{
    std::size_t size = 0;
    void write (const void*, std::size_t n) noexcept { size += n; }
};

/** A sink that fills memory the caller sized with a ByteCounter. */
struct ByteFiller
{
    char* at;
    void write (const void* data, std::size_t n) noexcept
    {
        if (n > 0)
            std::memcpy (at, data, n);
        at += n;
    }
};
} // namespace tg
