// The state blob a host hands back: the tree reader beside the framework's own, the state reader
// and writer beside the framework's writer, then the processor that a host restores a project
// into, kit and all.

#include "FuzzHarness.h"
#include "support/FrameworkTree.h"
#include "engine/SavedState.h"
#include "engine/TreeStreamReader.h"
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

bool samePads (const std::vector<tg::SavedPad>& a, const std::vector<tg::SavedPad>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto &x = a[i], &y = b[i];
        if (x.note != y.note || x.chokeGroup != y.chokeGroup || x.oneShot != y.oneShot || (x.wav == nullptr) != (y.wav == nullptr))
            return false;
        if (x.oneShot.isNotEmpty() && (x.gain != y.gain || x.channels != y.channels))
            return false;
        if (x.wav != nullptr && ! sameBytes (*x.wav, *y.wav))
            return false;
    }
    return true;
}

/** A kit read back from what was written: the pads within the cap, or no kit when none are. */
bool sameKit (const std::optional<tg::SavedKit>& written, const std::optional<tg::SavedKit>& read)
{
    const auto pads = written ? tg::padsWithinCap (*written) : std::vector<tg::SavedPad>();
    if (pads.empty())
        return ! read.has_value();
    return read.has_value() && read->midiOn == written->midiOn && read->velocityCurve == written->velocityCurve
        && samePads (pads, read->pads);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A tree the reader takes is the tree the framework's reader makes of the same bytes (which it
    // may be given safely only once the reader has found every length inside them).
    if (const auto tree = tg::readTreeStream (data, size))
    {
        const auto framework = juce::ValueTree::readFromData (data, size);
        TG_FUZZ_CHECK (framework.isValid() && tg::test::treeDifference (tg::test::asFrameworkTree (*tree), framework).empty());
        TG_FUZZ_CHECK (tg::test::lookupDifference (*tree, framework).empty());
    }
    else
    {
        TG_FUZZ_CHECK (! tg::readSavedState (data, size).has_value());
    }

    if (const auto state = tg::readSavedState (data, size))
    {
        // What was read is written back whole, as the framework's writer writes it, and reads the same.
        const auto* kit = state->kit ? &*state->kit : nullptr;
        const auto blob = tg::writeStateBlob (state->restore, kit);
        TG_FUZZ_CHECK (sameBytes (blob, tg::test::frameworkBlob (state->restore, kit)));
        const auto again = tg::readSavedState (blob.getData(), blob.getSize());
        TG_FUZZ_CHECK (again.has_value() && sameRecord (state->restore, again->restore) && sameKit (state->kit, again->kit));
    }

    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;
    static const auto processor = std::make_unique<ThimbleGrooveProcessor>();
    processor->setStateInformation (data, (int) size);
    // Every pad the processor would save again is one it voices.
    for (const auto& pad : processor->getSavedKit().pads)
        TG_FUZZ_CHECK (processor->isKitSlotLoaded (pad.note));
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    TG_FUZZ_CHECK (tg::readStateBlob (saved.getData(), saved.getSize()).has_value());
    return 0;
}
