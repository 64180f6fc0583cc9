#include "engine/SavedState.h"

#include "engine/EmbeddedOneShots.h"
#include "engine/Utf8.h"

#include <juce_data_structures/juce_data_structures.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tg
{
namespace
{
const juce::Identifier stateType ("ThimbleGroove");
const juce::Identifier versionId ("version"), uiStateId ("uiState"), srcNameId ("srcName"),
    srcBpmId ("srcBpm"), srcDemoId ("srcDemo"), srcWavId ("srcWav");
constexpr int currentVersion = 2;
const juce::Identifier kitType ("Kit"), sampleType ("Sample"), padType ("Pad");
const juce::Identifier midiOnId ("midiOn"), velCurveId ("velCurve"), wavId ("wav"), noteId ("note"), groupId ("group"),
    oneShotId ("oneShot"), gainId ("gain"), channelsId ("channels"), sampleId ("sample");

/** Bounds-checked walk over the framework's tree stream format. */
class TreeStreamChecker
{
public:
    TreeStreamChecker (const std::uint8_t* d, std::size_t n) : data (d), size (n) {}

    bool checkTree (int depth)
    {
        if (depth > maxDepth || ! countItem())
            return false;
        std::size_t typeLength = 0;
        if (! skipString (typeLength) || typeLength == 0)
            return false;
        std::int64_t numProps = 0;
        if (! readCount (numProps))
            return false;
        for (std::int64_t i = 0; i < numProps; ++i)
        {
            std::size_t nameLength = 0;
            if (! skipString (nameLength) || nameLength == 0 || ! checkVar (depth))
                return false;
        }
        std::int64_t numChildren = 0;
        if (! readCount (numChildren))
            return false;
        for (std::int64_t i = 0; i < numChildren; ++i)
            if (! checkTree (depth + 1))
                return false;
        return true;
    }

private:
    static constexpr int maxDepth = 32;
    // Trees, properties and array items: the reader makes an object of each, so a few bytes of
    // empty ones would cost it a hundred times their size (a 4 MiB blob of a million empty children,
    // 400 MB). The writer's largest state, a kit of 128 pads and 128 files, holds about 1,000.
    static constexpr std::int64_t maxItems = 16384;
    std::int64_t items = 0;

    bool countItem() { return ++items <= maxItems; }
    enum Marker { intMarker = 1, trueMarker = 2, falseMarker = 3, doubleMarker = 4, stringMarker = 5,
                  int64Marker = 6, arrayMarker = 7, binaryMarker = 8, undefinedMarker = 9 };

    std::size_t remaining() const { return size - pos; }

    bool readCompressedInt (std::int64_t& value)
    {
        if (remaining() < 1)
            return false;
        const auto sizeByte = data[pos++];
        const int numBytes = sizeByte & 0x7f;
        if (sizeByte == 0) { value = 0; return true; }
        if (numBytes > 4 || remaining() < (std::size_t) numBytes)
            return false;
        std::uint32_t v = 0;
        for (int i = 0; i < numBytes; ++i)
            v |= (std::uint32_t) data[pos++] << (8 * i);
        value = (sizeByte & 0x80) ? -(std::int64_t) (std::int32_t) v : (std::int64_t) (std::int32_t) v;
        return true;
    }

    /** A count of items that each take at least one byte must fit in what is left. */
    bool readCount (std::int64_t& count)
    {
        return readCompressedInt (count) && count >= 0 && (std::uint64_t) count <= remaining();
    }

    bool skipString (std::size_t& length)
    {
        for (std::size_t i = pos; i < size; ++i)
        {
            if (data[i] == 0)
            {
                length = i - pos;
                const bool text = isWellFormedUtf8 (data + pos, length);
                pos = i + 1;
                return text;
            }
        }
        return false;
    }

    bool checkVar (int depth)
    {
        if (! countItem())
            return false;
        std::int64_t numBytes = 0;
        if (! readCompressedInt (numBytes) || numBytes < 0 || (std::uint64_t) numBytes > remaining())
            return false;
        if (numBytes == 0)
            return true;

        const std::size_t end = pos + (std::size_t) numBytes;
        const auto marker = data[pos++];
        const std::size_t payload = end - pos;
        bool ok = true;
        switch (marker)
        {
            case intMarker:                ok = payload == 4; break;
            case int64Marker:
            case doubleMarker:             ok = payload == 8; break;
            case trueMarker:
            case falseMarker:
            case undefinedMarker:          ok = payload == 0; break;
            case stringMarker:             ok = isWellFormedUtf8 (data + pos, payload); break;
            case binaryMarker:             break;
            case arrayMarker:
            {
                if (depth > maxDepth)
                    return false;
                const auto outerSize = size;
                size = end; // the items must lie inside the array's own length
                std::int64_t count = 0;
                ok = readCount (count);
                for (std::int64_t i = 0; ok && i < count; ++i)
                    ok = checkVar (depth + 1);
                ok = ok && pos == end;
                size = outerSize;
                break;
            }
            default:                       break; // the framework's reader skips unknown values
        }
        pos = end;
        return ok;
    }

    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

juce::String textOf (const juce::ValueTree& tree, const juce::Identifier& id)
{
    const auto& v = tree.getProperty (id);
    return (v.isVoid() || v.isUndefined() || v.isObject() || v.isArray() || v.isBinaryData()) ? juce::String() : v.toString();
}

double numberOf (const juce::ValueTree& tree, const juce::Identifier& id)
{
    const auto& v = tree.getProperty (id);
    if (! (v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isString()))
        return 0.0;
    const double d = (double) v;
    return std::isfinite (d) ? d : 0.0;
}

bool isNumber (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isString();
}

bool flagOf (const juce::ValueTree& tree, const juce::Identifier& id, bool fallback)
{
    const auto& v = tree.getProperty (id);
    return isNumber (v) ? (bool) v : fallback;
}

/** A whole number in lowest..highest, or nullopt for a value that is not one. */
std::optional<int> wholeNumberOf (const juce::ValueTree& tree, const juce::Identifier& id, int lowest, int highest)
{
    const auto& v = tree.getProperty (id);
    if (! isNumber (v))
        return std::nullopt;
    const double d = (double) v;
    if (! (d >= (double) lowest && d <= (double) highest) || d != std::floor (d))
        return std::nullopt;
    return (int) d;
}

juce::ValueTree kitTree (const SavedKit& kit, const std::vector<SavedPad>& pads)
{
    juce::ValueTree tree (kitType);
    tree.setProperty (midiOnId, kit.midiOn, nullptr);
    tree.setProperty (velCurveId, (double) kit.velocityCurve, nullptr);
    std::vector<const juce::MemoryBlock*> samples;
    for (const auto& pad : pads)
    {
        juce::ValueTree p (padType);
        p.setProperty (noteId, pad.note, nullptr);
        p.setProperty (groupId, pad.chokeGroup, nullptr);
        if (pad.oneShot.isNotEmpty())
        {
            p.setProperty (oneShotId, pad.oneShot, nullptr);
            p.setProperty (gainId, (double) pad.gain, nullptr);
            p.setProperty (channelsId, pad.channels, nullptr);
        }
        else
        {
            // Each file once; pads with the same audio name the same sample.
            auto at = std::find (samples.begin(), samples.end(), pad.wav.get());
            if (at == samples.end())
            {
                juce::ValueTree sample (sampleType);
                sample.setProperty (wavId, juce::var (*pad.wav), nullptr);
                tree.appendChild (sample, nullptr);
                at = samples.insert (samples.end(), pad.wav.get());
            }
            p.setProperty (sampleId, (int) (at - samples.begin()), nullptr);
        }
        tree.appendChild (p, nullptr);
    }
    return tree;
}

SavedKit readKit (const juce::ValueTree& tree, std::size_t maxAudioBytes)
{
    SavedKit kit;
    kit.midiOn = flagOf (tree, midiOnId, true);
    const auto& curve = tree.getProperty (velCurveId);
    if (isNumber (curve) && std::isfinite ((double) curve))
        kit.velocityCurve = (float) juce::jlimit (0.25, 4.0, (double) curve);

    // The files stay in the tree until a pad that is kept plays them.
    std::vector<const juce::MemoryBlock*> files;
    struct ReadPad { SavedPad pad; int file = -1; };
    std::vector<ReadPad> pads;
    for (const auto& child : tree)
    {
        if (child.hasType (sampleType))
        {
            files.push_back (child.getProperty (wavId).getBinaryData());
            continue;
        }
        if (! child.hasType (padType))
            continue;
        const auto note = wholeNumberOf (child, noteId, 0, 127);
        const auto group = wholeNumberOf (child, groupId, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        if (! note || ! group)
            continue;
        ReadPad read;
        read.pad.note = *note;
        read.pad.chokeGroup = *group;
        if (child.hasProperty (oneShotId))
        {
            read.pad.oneShot = textOf (child, oneShotId);
            const auto& gain = child.getProperty (gainId);
            const auto channels = wholeNumberOf (child, channelsId, 1, largestPadChannels);
            // Only the built-in sounds go by name: the one-shots, and the demo loops that a
            // project of an older build may name.
            if (! isBuiltInSound (read.pad.oneShot) || ! isNumber (gain) || ! channels)
                continue;
            // A level too small for single precision would be saved as 0, which reads as no level.
            const double g = (double) gain;
            if (! (g > 0.0 && g <= (double) largestOneShotGain) || ! ((float) g > 0.0f))
                continue;
            read.pad.gain = (float) g;
            read.pad.channels = *channels;
        }
        else
        {
            const auto index = wholeNumberOf (child, sampleId, 0, (int) files.size() - 1);
            if (! index || files[(size_t) *index] == nullptr)
                continue;
            read.file = *index;
        }
        // Of two pads on one note the later one counts, in the earlier one's place.
        const auto same = std::find_if (pads.begin(), pads.end(), [&] (const ReadPad& p) { return p.pad.note == read.pad.note; });
        if (same != pads.end())
            *same = std::move (read);
        else
            pads.push_back (std::move (read));
    }

    // The writer's cap, in the kit's order: each file counts once, and a pad whose file no
    // longer fits stays silent. Only the files that fit are copied out of the tree.
    std::vector<std::shared_ptr<const juce::MemoryBlock>> kept (files.size());
    std::size_t audioBytes = 0;
    for (auto& read : pads)
    {
        if (read.file >= 0)
        {
            auto& copy = kept[(size_t) read.file];
            if (copy == nullptr)
            {
                const auto& bytes = *files[(size_t) read.file];
                if (bytes.getSize() > maxAudioBytes - audioBytes)
                    continue;
                audioBytes += bytes.getSize();
                copy = std::make_shared<const juce::MemoryBlock> (bytes);
            }
            read.pad.wav = copy;
        }
        kit.pads.push_back (std::move (read.pad));
    }
    return kit;
}
} // namespace

bool isWholeValueTreeStream (const void* data, std::size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;
    TreeStreamChecker checker (static_cast<const std::uint8_t*> (data), numBytes);
    return checker.checkTree (0);
}

juce::MemoryBlock writeStateBlob (const RestoreRecord& record, const SavedKit* kit)
{
    juce::ValueTree tree (stateType);
    tree.setProperty (versionId, currentVersion, nullptr);
    tree.setProperty (uiStateId, record.uiState, nullptr);
    tree.setProperty (srcNameId, record.srcName, nullptr);
    tree.setProperty (srcBpmId, record.srcBpm, nullptr);
    tree.setProperty (srcDemoId, record.srcDemo, nullptr);
    if (! record.srcDemo && record.srcWav.getSize() > 0)
        tree.setProperty (srcWavId, juce::var (record.srcWav), nullptr);
    if (kit != nullptr)
        if (const auto pads = padsWithinCap (*kit); ! pads.empty())
            tree.appendChild (kitTree (*kit, pads), nullptr);

    juce::MemoryBlock blob;
    {
        juce::MemoryOutputStream out (blob, false);
        tree.writeToStream (out);
    }
    return blob;
}

std::optional<SavedState> readSavedState (const void* data, std::size_t numBytes, std::size_t maxKitAudioBytes)
{
    if (! isWholeValueTreeStream (data, numBytes))
        return std::nullopt;

    juce::MemoryInputStream in (data, numBytes, false);
    const auto tree = juce::ValueTree::readFromStream (in);
    if (! tree.isValid() || ! tree.hasType (stateType))
        return std::nullopt;

    RestoreRecord record;
    record.uiState = textOf (tree, uiStateId);
    record.srcName = textOf (tree, srcNameId);
    record.srcBpm = numberOf (tree, srcBpmId);
    const auto& demo = tree.getProperty (srcDemoId);
    record.srcDemo = (demo.isBool() || demo.isInt() || demo.isInt64() || demo.isDouble() || demo.isString()) && (bool) demo;
    if (const auto* bytes = tree.getProperty (srcWavId).getBinaryData())
        record.srcWav = *bytes;

    SavedState state { std::move (record), std::nullopt };
    if (const auto kit = tree.getChildWithName (kitType); kit.isValid())
        state.kit = readKit (kit, maxKitAudioBytes);
    return state;
}

std::optional<RestoreRecord> readStateBlob (const void* data, std::size_t numBytes)
{
    auto state = readSavedState (data, numBytes);
    if (! state)
        return std::nullopt;
    return std::move (state->restore);
}
} // namespace tg
