/*
 * Encodes frames into a byte layout with length prefixes and reassembles them from a stream.
 * encodeFrame measures the payload first and refuses it above the limit. It then writes the
 * length, the type byte, the id and each length-prefixed field. FrameReader keeps one buffer plus
 * a read position: append adds bytes and drops consumed ones, and next decodes one whole frame at
 * readPos, advancing only on success. Any impossible length sets the broken flag, after which both
 * calls do nothing.
 */
#include "editor/web/FrameCodec.h"

namespace tg::webhost
{
namespace
{
// Both the frame's own length prefix and each field's size prefix take this many bytes.
constexpr std::size_t lengthBytes = 4;
constexpr std::size_t headerBytes = 1 + 4; // type + id

// Writes the least significant byte first, so 0x01020304 goes out as the bytes 04 03 02 01.
void putU32 (std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<char> ((v >> (8 * i)) & 0xffu));
}

// Callers must have checked that four bytes remain from pos; the unsigned char cast keeps bytes
// above 0x7f from sign-extending into the higher bits.
std::uint32_t getU32 (const std::string& in, std::size_t pos)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t> (static_cast<unsigned char> (in[pos + (std::size_t) i])) << (8 * i);
    return v;
}

// Only these types carry an address as their first field, the one that next() screens.
bool carriesAddress (FrameType type)
{
    return type == FrameType::resourceRequest || type == FrameType::navigationRequest || type == FrameType::pageLoaded;
}
} // namespace

bool isPlainAddress (const std::string& bytes)
{
    for (const auto c : bytes)
        if (static_cast<unsigned char> (c) < 0x21 || static_cast<unsigned char> (c) > 0x7e)
            return false;
    return true;
}

const std::string& Frame::field (std::size_t index) const
{
    static const std::string none;
    return index < fields.size() ? fields[index] : none;
}

// Example: fields "ab" and "" give a payload of 5 + (4 + 2) + (4 + 0) = 15, so 19 bytes go out in
// all; the prefix counts only what follows it.
std::string encodeFrame (const Frame& frame, std::size_t limit)
{
    std::size_t payload = headerBytes;
    for (const auto& f : frame.fields)
        payload += lengthBytes + f.size();

    // The second test keeps the size from wrapping when it is cast into the 32-bit prefix under a
    // very large limit.
    if (payload > limit || payload > 0xffffffffu)
        return {};

    std::string out;
    out.reserve (lengthBytes + payload);
    putU32 (out, static_cast<std::uint32_t> (payload));
    out.push_back (static_cast<char> (frame.type));
    putU32 (out, frame.id);
    for (const auto& f : frame.fields)
    {
        putU32 (out, static_cast<std::uint32_t> (f.size()));
        out += f;
    }
    return out;
}

void FrameReader::append (const char* data, std::size_t size)
{
    // A failed reader takes no more data, so its buffer stops growing.
    if (broken || size == 0)
        return;

    // Drop consumed bytes before growing, so a long session does not keep its history.
    if (readPos > 0 && readPos == buffer.size())
    {
        buffer.clear();
        readPos = 0;
    }
    else if (readPos > (1u << 20))
    {
        // The front is erased only once more than a mebibyte has been consumed, so the cost of
        // moving the remaining bytes is paid rarely.
        buffer.erase (0, readPos);
        readPos = 0;
    }
    buffer.append (data, size);
}

std::optional<Frame> FrameReader::next()
{
    if (broken)
        return std::nullopt;

    // readPos only ever moves to the end of a frame that lies wholly in the buffer, so this
    // subtraction cannot underflow.
    const auto available = buffer.size() - readPos;
    if (available < lengthBytes)
        return std::nullopt;

    const std::size_t payload = getU32 (buffer, readPos);
    // A length shorter than type plus id, or above the limit, cannot be waited out, so the reader
    // fails for good instead of buffering.
    if (payload < headerBytes || payload > limit)
    {
        broken = true;
        return std::nullopt;
    }
    // The frame is incomplete: nothing is consumed, and the same prefix is read again after the
    // next append.
    if (available - lengthBytes < payload)
        return std::nullopt;

    std::size_t pos = readPos + lengthBytes;
    const std::size_t end = pos + payload;

    Frame frame;
    frame.type = static_cast<FrameType> (static_cast<unsigned char> (buffer[pos]));
    frame.id = getU32 (buffer, pos + 1);
    pos += headerBytes;

    while (pos < end)
    {
        if (end - pos < lengthBytes)
        {
            broken = true;
            return std::nullopt;
        }
        const std::size_t len = getU32 (buffer, pos);
        pos += lengthBytes;
        if (len > end - pos)
        {
            broken = true;
            return std::nullopt;
        }
        frame.fields.emplace_back (buffer, pos, len);
        pos += len;
    }

    // The editor's text type takes malformed UTF-8 (overlong forms such as C1 93) as valid and
    // later copies more bytes than it sized its buffer for, so such bytes must never reach it.
    if (carriesAddress (frame.type) && ! frame.fields.empty() && ! isPlainAddress (frame.fields.front()))
        frame.fields.front().clear();

    // The read position moves only after the whole frame has decoded; on the failure paths above
    // it stays put, and broken blocks further reads.
    readPos = end;
    return frame;
}
} // namespace tg::webhost
