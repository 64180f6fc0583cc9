// The state blob a host hands back: the reader on its own, then the processor that a host
// restores a project into.

#include "FuzzHarness.h"
#include "engine/SavedState.h"
#include "engine/ThimbleGrooveProcessor.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    // Not the block's own comparison: that hands memcmp a null pointer for two empty blocks.
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

bool sameRecord (const tg::RestoreRecord& a, const tg::RestoreRecord& b)
{
    return a.uiState == b.uiState && a.srcName == b.srcName && a.srcBpm == b.srcBpm && a.srcDemo == b.srcDemo
        && (a.srcDemo || sameBytes (a.srcWav, b.srcWav));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (const auto record = tg::readStateBlob (data, size))
    {
        // What was read is written back whole and reads the same.
        const auto blob = tg::writeStateBlob (*record);
        const auto again = tg::readStateBlob (blob.getData(), blob.getSize());
        TG_FUZZ_CHECK (again.has_value() && sameRecord (*record, *again));
    }

    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;
    static const auto processor = std::make_unique<ThimbleGrooveProcessor>();
    processor->setStateInformation (data, (int) size);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    TG_FUZZ_CHECK (tg::readStateBlob (saved.getData(), saved.getSize()).has_value());
    return 0;
}
