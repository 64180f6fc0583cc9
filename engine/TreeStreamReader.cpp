/*
 * Parses the framework's binary tree stream in place, into nodes and values whose types, names,
 * texts and binaries are views into the caller's bytes. readTreeStream builds one Parser and calls
 * tree on the root. tree reads a type, the properties through name and value, and the children
 * recursively. value reads one length-prefixed value and descends into arrays. Every read advances
 * the shared cursor pos and fails on any bound it cannot meet, and the shared items counter caps
 * the whole parse.
 */
#include "engine/TreeStreamReader.h"

#include "engine/Utf8.h"

#include <algorithm>
#include <cstring>

namespace tg
{
namespace
{
// The framework's value markers (juce_Variant.cpp); any other marker is skipped by its reader.
enum Marker : std::uint8_t { intMarker = 1, trueMarker = 2, falseMarker = 3, doubleMarker = 4, stringMarker = 5,
                             int64Marker = 6, arrayMarker = 7, binaryMarker = 8, undefinedMarker = 9 };

// Bounds the recursion of tree and of arrays nested in value. The root is depth 0.
constexpr int maxDepth = 32;
// Trees, properties and array items: a few bytes of empty ones would otherwise cost a reader a
// hundred times their size (a 4 MiB blob of a million empty children, 400 MB).
constexpr std::int64_t maxItems = 16384;

/** Room for `n` entries, but never more than the item bound allows: counts are only known to fit in the bytes. */
std::size_t roomFor (std::int64_t n) noexcept
{
    // The reservation is capped because count only proved that the number fits in the remaining
    // bytes. A claimed million reserves 16,384 entries.
    return (std::size_t) std::min (n, maxItems);
}

// Assembles count bytes lowest first. Every caller passes at most 8, so no shift reaches 64 bits.
std::uint64_t littleEndian (const std::uint8_t* bytes, int count) noexcept
{
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i)
        v |= (std::uint64_t) bytes[i] << (8 * i);
    return v;
}

class Parser
{
public:
    Parser (const std::uint8_t* d, std::size_t n) : data (d), size (n) {}

    // Reads the type, then a property count and that many name-value pairs, then a child count and
    // that many subtrees, in that order. On false the node is left partly filled, and
    // readTreeStream discards it.
    bool tree (TreeStreamNode& node, int depth)
    {
        if (depth > maxDepth || ! countItem() || ! name (node.type))
            return false;
        std::int64_t numProperties = 0;
        if (! count (numProperties))
            return false;
        node.properties.reserve (roomFor (numProperties));
        for (std::int64_t i = 0; i < numProperties; ++i)
        {
            auto& property = node.properties.emplace_back();
            if (! name (property.first) || ! value (property.second, depth))
                return false;
        }
        std::int64_t numChildren = 0;
        if (! count (numChildren))
            return false;
        node.children.reserve (roomFor (numChildren));
        for (std::int64_t i = 0; i < numChildren; ++i)
            if (! tree (node.children.emplace_back(), depth + 1))
                return false;
        return true;
    }

private:
    // One counter for the whole parse: each tree and each value, array items included, adds one,
    // so the 16,385th fails.
    bool countItem() noexcept { return ++items <= maxItems; }
    std::size_t remaining() const noexcept { return size - pos; }

    /** The framework's compressed int: a size byte (its top bit the sign), then up to four bytes. */
    bool compressedInt (std::int64_t& value) noexcept
    {
        if (remaining() < 1)
            return false;
        const auto sizeByte = data[pos++];
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || remaining() < (std::size_t) numBytes)
            return false;
        // The bytes form a 32-bit magnitude. For example, size byte 0x82 followed by 0x34 0x12
        // gives numBytes 2 and magnitude 0x1234 = 4660, and the sign bit makes it -4660. A size
        // byte of 0 reads nothing and gives 0.
        const auto magnitude = (std::int64_t) (std::int32_t) (std::uint32_t) littleEndian (data + pos, numBytes);
        pos += (std::size_t) numBytes;
        value = (sizeByte & 0x80) != 0 ? -magnitude : magnitude;
        return true;
    }

    /** A count of things that take at least a byte each must fit in what is left. */
    bool count (std::int64_t& n) noexcept
    {
        // For example, five properties with three bytes left fail here, before any reservation is
        // made.
        return compressedInt (n) && n >= 0 && (std::uint64_t) n <= remaining();
    }

    /** A zero-terminated, non-empty, well-formed UTF-8 name or type. */
    bool name (std::string_view& text) noexcept
    {
        // The search covers only the remaining bytes, so a name whose terminator never comes fails
        // instead of reading past the end.
        const void* end = std::memchr (data + pos, 0, remaining());
        if (end == nullptr)
            return false;
        const auto length = (std::size_t) (static_cast<const std::uint8_t*> (end) - (data + pos));
        if (length == 0 || ! isWellFormedUtf8 (data + pos, length))
            return false;
        text = std::string_view (reinterpret_cast<const char*> (data + pos), length);
        // Steps past the terminator as well.
        pos += length + 1;
        return true;
    }

    // Reads a compressed length, then that many bytes: a marker and its payload. pos ends at the
    // value's end whatever the marker, so the next read starts where it should.
    bool value (TreeStreamValue& v, int depth)
    {
        if (! countItem())
            return false;
        std::int64_t numBytes = 0;
        if (! compressedInt (numBytes) || numBytes < 0 || (std::uint64_t) numBytes > remaining())
            return false;
        // A zero length is the empty value, and the freshly emplaced value keeps kind none.
        if (numBytes == 0)
            return true;

        const std::size_t end = pos + (std::size_t) numBytes;
        const auto marker = data[pos++];
        const auto* payload = data + pos;
        const std::size_t payloadSize = end - pos;
        bool ok = true;
        switch (marker)
        {
            case intMarker:
                // The payload must be exactly the number's size. For example, a length of 6 (the
                // marker plus 5 bytes) fails here.
                ok = payloadSize == 4;
                v.kind = TreeStreamValue::Kind::integer;
                v.integer = ok ? (std::int32_t) (std::uint32_t) littleEndian (payload, 4) : 0;
                break;
            case int64Marker:
                ok = payloadSize == 8;
                v.kind = TreeStreamValue::Kind::largeInteger;
                v.integer = ok ? (std::int64_t) littleEndian (payload, 8) : 0;
                break;
            case doubleMarker:
            {
                ok = payloadSize == 8;
                v.kind = TreeStreamValue::Kind::real;
                const auto bits = ok ? littleEndian (payload, 8) : 0;
                std::memcpy (&v.real, &bits, sizeof (v.real));
                break;
            }
            case trueMarker:
            case falseMarker:
                ok = payloadSize == 0;
                v.kind = TreeStreamValue::Kind::boolean;
                v.integer = marker == trueMarker ? 1 : 0;
                break;
            case undefinedMarker:
                ok = payloadSize == 0;
                break;
            case stringMarker:
            {
                // The writer adds a terminator; the framework's text ends at the first zero byte.
                ok = isWellFormedUtf8 (payload, payloadSize);
                // Well-formedness is checked over the whole payload, terminator included, but the
                // view kept stops at the first zero byte; with no zero it keeps all of the
                // payload.
                const void* zero = std::memchr (payload, 0, payloadSize);
                const auto length = zero != nullptr ? (std::size_t) (static_cast<const std::uint8_t*> (zero) - payload) : payloadSize;
                v.kind = TreeStreamValue::Kind::text;
                v.bytes = std::string_view (reinterpret_cast<const char*> (payload), length);
                break;
            }
            case binaryMarker:
                v.kind = TreeStreamValue::Kind::binary;
                v.bytes = std::string_view (reinterpret_cast<const char*> (payload), payloadSize);
                break;
            case arrayMarker:
            {
                // Checked here because array nesting does not pass through tree.
                if (depth > maxDepth)
                    return false;
                v.kind = TreeStreamValue::Kind::array;
                // Narrowing size to the array's end bounds count and every nested value by the
                // array's own length. It is restored before leaving, even on failure.
                const auto outerSize = size;
                size = end; // the items must lie inside the array's own length
                std::int64_t numItems = 0;
                ok = count (numItems);
                if (ok)
                    v.items.reserve (roomFor (numItems));
                for (std::int64_t i = 0; ok && i < numItems; ++i)
                    ok = value (v.items.emplace_back(), depth + 1);
                // The items must fill the array exactly; bytes left over inside it fail.
                ok = ok && pos == end;
                size = outerSize;
                break;
            }
            default:
                // An unknown marker leaves kind none and ok true, so the value is skipped whole.
                break;
        }
        pos = end;
        return ok;
    }

    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    std::int64_t items = 0;
};
} // namespace

juce::var TreeStreamValue::toVar() const
{
    // Arrays are rebuilt recursively, item by item; none falls through to an empty var.
    switch (kind)
    {
        case Kind::integer:      return juce::var ((int) integer);
        case Kind::largeInteger: return juce::var ((juce::int64) integer);
        case Kind::boolean:      return juce::var (integer != 0);
        case Kind::real:         return juce::var (real);
        case Kind::text:
            // An empty view becomes an empty String without its data pointer being used.
            if (bytes.empty())
                return juce::var (juce::String());
            return juce::var (juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size())));
        case Kind::binary:       return juce::var (juce::MemoryBlock (bytes.data(), bytes.size()));
        case Kind::array:
        {
            juce::Array<juce::var> array;
            array.ensureStorageAllocated ((int) items.size());
            for (const auto& item : items)
                array.add (item.toVar());
            return juce::var (std::move (array));
        }
        case Kind::none:         break;
    }
    return {};
}

const TreeStreamValue* TreeStreamNode::find (std::string_view name) const noexcept
{
    // Searching from the back makes a repeated name give its last value.
    for (auto it = properties.rbegin(); it != properties.rend(); ++it)
        if (it->first == name)
            return &it->second;
    return nullptr;
}

const TreeStreamNode* TreeStreamNode::firstChildOfType (std::string_view childType) const noexcept
{
    for (const auto& child : children)
        if (child.type == childType)
            return &child;
    return nullptr;
}

std::optional<TreeStreamNode> readTreeStream (const void* data, std::size_t size)
{
    // Null or empty input fails before a Parser exists. pos is never compared with size
    // afterwards, so bytes after the tree are ignored.
    if (data == nullptr || size == 0)
        return std::nullopt;
    TreeStreamNode root;
    Parser parser (static_cast<const std::uint8_t*> (data), size);
    if (! parser.tree (root, 0))
        return std::nullopt;
    return root;
}
} // namespace tg
