/*
 * Validates UTF-8 by decoding each multi-byte sequence from its lead byte. The lead sets how many
 * continuation bytes follow and the smallest value that length may encode.
 */
#include "engine/Utf8.h"

#include <cstdint>

namespace tg
{
bool isWellFormedUtf8 (const void* data, std::size_t size) noexcept
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    for (std::size_t i = 0; i < size;)
    {
        const auto lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra = 0;
        std::uint32_t value = 0, smallest = 0;
        if ((lead & 0xe0u) == 0xc0u)      { extra = 1; value = lead & 0x1fu; smallest = 0x80; }
        else if ((lead & 0xf0u) == 0xe0u) { extra = 2; value = lead & 0x0fu; smallest = 0x800; }
        else if ((lead & 0xf8u) == 0xf0u) { extra = 3; value = lead & 0x07u; smallest = 0x10000; }
        else return false; // a continuation byte without its lead, or no lead byte at all

        // This fails when fewer than extra bytes follow the lead. For example, a two-byte lead as
        // the final byte leaves size - i = 1.
        if (size - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + k];
            if ((next & 0xc0u) != 0x80u)
                return false;
            value = (value << 6) | (next & 0x3fu);
        }
        // Rejects overlong forms, such as C0 80 decoding to 0, below 0x80.
        if (value < smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}
} // namespace tg
