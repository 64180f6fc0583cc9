// The byte stream from the web helper: the first input byte sets the size of the pieces the
// stream arrives in, the rest is the stream. Every frame read must be the bytes it came from,
// except for an address that is not plain, which arrives empty.

#include "FuzzHarness.h"
#include "editor/web/FrameCodec.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{
std::uint32_t le32 (const std::string& bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= (std::uint32_t) (unsigned char) bytes[at + i] << (8 * i);
    return v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace tg::webhost;
    if (size == 0)
        return 0;
    const std::size_t piece = 1u + data[0] % 64u;
    const std::string stream (reinterpret_cast<const char*> (data) + 1, size - 1);
    constexpr std::size_t limit = 1u << 16; // small, so that inputs can reach it

    FrameReader reader (limit);
    std::size_t consumed = 0;
    for (std::size_t pos = 0; pos < stream.size(); pos += piece)
    {
        reader.append (stream.data() + pos, std::min (piece, stream.size() - pos));
        while (const auto frame = reader.next())
        {
            TG_FUZZ_CHECK (stream.size() - consumed >= 4);
            const std::size_t length = le32 (stream, consumed);
            TG_FUZZ_CHECK (length <= limit && stream.size() - consumed - 4 >= length);
            const auto original = stream.substr (consumed, 4 + length);
            consumed += 4 + length;

            const auto encoded = encodeFrame (*frame, limit);
            if (encoded == original)
                continue;

            const bool carriesAddress = frame->type == FrameType::resourceRequest
                                     || frame->type == FrameType::navigationRequest
                                     || frame->type == FrameType::pageLoaded;
            TG_FUZZ_CHECK (carriesAddress && ! frame->fields.empty() && frame->fields[0].empty());
            auto restored = *frame;
            restored.fields[0] = original.substr (4 + 5 + 4, le32 (original, 4 + 5));
            TG_FUZZ_CHECK (! isPlainAddress (restored.fields[0]));
            TG_FUZZ_CHECK (encodeFrame (restored, limit) == original);
        }
    }
    TG_FUZZ_CHECK (reader.failed() || consumed + reader.bufferedBytes() == stream.size());
    return 0;
}
