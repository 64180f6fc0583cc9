#include "engine/SavedState.h"

#include "engine/EmbeddedOneShots.h"
#include "engine/TreeStreamReader.h"
#include "engine/TreeStreamWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace tg
{
namespace
{
constexpr std::string_view stateType ("ThimbleGroove");
constexpr std::string_view versionId ("version"), uiStateId ("uiState"), srcNameId ("srcName"), srcBpmId ("srcBpm"),
    srcDemoId ("srcDemo"), srcWavId ("srcWav");
constexpr int currentVersion = 2;
constexpr std::string_view kitType ("Kit"), sampleType ("Sample"), padType ("Pad");
constexpr std::string_view midiOnId ("midiOn"), velCurveId ("velCurve"), wavId ("wav"), noteId ("note"), groupId ("group"),
    oneShotId ("oneShot"), gainId ("gain"), channelsId ("channels"), sampleId ("sample");

/** A property as the framework's reader gives it, for its variant conversions; a binary value or
    an array, which no conversion below takes, is left as no value rather than copied. */
juce::var scalarOf (const TreeStreamNode& tree, std::string_view id)
{
    const auto* v = tree.find (id);
    if (v == nullptr || v->kind == TreeStreamValue::Kind::binary || v->kind == TreeStreamValue::Kind::array)
        return {};
    return v->toVar();
}

/** The bytes of a binary property; nullopt when it is missing or not binary. */
std::optional<std::string_view> binaryOf (const TreeStreamNode& tree, std::string_view id)
{
    const auto* v = tree.find (id);
    if (v == nullptr || v->kind != TreeStreamValue::Kind::binary)
        return std::nullopt;
    return v->bytes;
}

juce::String textOf (const TreeStreamNode& tree, std::string_view id)
{
    const auto v = scalarOf (tree, id);
    return (v.isVoid() || v.isUndefined()) ? juce::String() : v.toString();
}

bool isNumber (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble() || v.isBool() || v.isString();
}

double numberOf (const TreeStreamNode& tree, std::string_view id)
{
    const auto v = scalarOf (tree, id);
    if (! isNumber (v))
        return 0.0;
    const double d = (double) v;
    return std::isfinite (d) ? d : 0.0;
}

bool flagOf (const TreeStreamNode& tree, std::string_view id, bool fallback)
{
    const auto v = scalarOf (tree, id);
    return isNumber (v) ? (bool) v : fallback;
}

/** A whole number in lowest..highest, or nullopt for a value that is not one. */
std::optional<int> wholeNumberOf (const TreeStreamNode& tree, std::string_view id, int lowest, int highest)
{
    const auto v = scalarOf (tree, id);
    if (! isNumber (v))
        return std::nullopt;
    const double d = (double) v;
    if (! (d >= (double) lowest && d <= (double) highest) || d != std::floor (d))
        return std::nullopt;
    return (int) d;
}

/** The different files of the pads, in the order they first appear. */
std::vector<const juce::MemoryBlock*> filesOf (const std::vector<SavedPad>& pads)
{
    std::vector<const juce::MemoryBlock*> files;
    for (const auto& pad : pads)
        if (pad.oneShot.isEmpty() && std::find (files.begin(), files.end(), pad.wav.get()) == files.end())
            files.push_back (pad.wav.get());
    return files;
}

template <typename Sink>
void writeKit (TreeStreamWriter<Sink>& out, const SavedKit& kit, const std::vector<SavedPad>& pads)
{
    out.beginTree (kitType, 2);
    out.boolProperty (midiOnId, kit.midiOn);
    out.doubleProperty (velCurveId, (double) kit.velocityCurve);
    out.beginChildren ((int) (pads.size() + filesOf (pads).size()));
    // Each file once, just before the first pad that plays it; pads with the same audio name the
    // same sample.
    std::vector<const juce::MemoryBlock*> written;
    for (const auto& pad : pads)
    {
        const bool oneShot = pad.oneShot.isNotEmpty();
        auto at = std::find (written.begin(), written.end(), pad.wav.get());
        if (! oneShot && at == written.end())
        {
            out.beginTree (sampleType, 1);
            out.binaryProperty (wavId, pad.wav->getData(), pad.wav->getSize());
            out.beginChildren (0);
            at = written.insert (written.end(), pad.wav.get());
        }
        out.beginTree (padType, oneShot ? 5 : 3);
        out.intProperty (noteId, pad.note);
        out.intProperty (groupId, pad.chokeGroup);
        if (oneShot)
        {
            out.textProperty (oneShotId, pad.oneShot);
            out.doubleProperty (gainId, (double) pad.gain);
            out.intProperty (channelsId, pad.channels);
        }
        else
        {
            out.intProperty (sampleId, (int) (at - written.begin()));
        }
        out.beginChildren (0);
    }
}

template <typename Sink>
void writeState (Sink& sink, const RestoreRecord& record, const SavedKit* kit, const std::vector<SavedPad>& pads)
{
    TreeStreamWriter<Sink> out (sink);
    const bool withWav = ! record.srcDemo && ! record.srcWav.isEmpty();
    out.beginTree (stateType, withWav ? 6 : 5);
    out.intProperty (versionId, currentVersion);
    out.textProperty (uiStateId, record.uiState);
    out.textProperty (srcNameId, record.srcName);
    out.doubleProperty (srcBpmId, record.srcBpm);
    out.boolProperty (srcDemoId, record.srcDemo);
    if (withWav)
        out.binaryProperty (srcWavId, record.srcWav.getData(), record.srcWav.getSize());
    out.beginChildren (pads.empty() ? 0 : 1);
    if (! pads.empty())
        writeKit (out, *kit, pads);
}

SavedKit readKit (const TreeStreamNode& tree, std::size_t maxAudioBytes)
{
    SavedKit kit;
    kit.midiOn = flagOf (tree, midiOnId, true);
    const auto curve = scalarOf (tree, velCurveId);
    if (isNumber (curve) && std::isfinite ((double) curve))
        kit.velocityCurve = (float) juce::jlimit (0.25, 4.0, (double) curve);

    // The files stay in the blob until a pad that is kept plays them.
    std::vector<std::optional<std::string_view>> files;
    struct ReadPad { SavedPad pad; int file = -1; };
    std::vector<ReadPad> pads;
    for (const auto& child : tree.children)
    {
        if (child.type == sampleType)
        {
            files.push_back (binaryOf (child, wavId));
            continue;
        }
        if (child.type != padType)
            continue;
        const auto note = wholeNumberOf (child, noteId, 0, 127);
        const auto group = wholeNumberOf (child, groupId, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        if (! note || ! group)
            continue;
        ReadPad read;
        read.pad.note = *note;
        read.pad.chokeGroup = *group;
        if (child.has (oneShotId))
        {
            read.pad.oneShot = textOf (child, oneShotId);
            const auto gain = scalarOf (child, gainId);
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
            if (! index || ! files[(size_t) *index])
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
    // longer fits stays silent. Only the files that fit are copied out of the blob.
    std::vector<std::shared_ptr<const juce::MemoryBlock>> kept (files.size());
    std::size_t audioBytes = 0;
    for (auto& read : pads)
    {
        if (read.file >= 0)
        {
            auto& copy = kept[(size_t) read.file];
            if (copy == nullptr)
            {
                const auto bytes = *files[(size_t) read.file];
                if (bytes.size() > maxAudioBytes - audioBytes)
                    continue;
                audioBytes += bytes.size();
                copy = std::make_shared<const juce::MemoryBlock> (bytes.data(), bytes.size());
            }
            read.pad.wav = copy;
        }
        kit.pads.push_back (std::move (read.pad));
    }
    return kit;
}
} // namespace

void writeStateBlob (const RestoreRecord& record, const SavedKit* kit, juce::MemoryBlock& out)
{
    const auto pads = kit != nullptr ? padsWithinCap (*kit) : std::vector<SavedPad>();
    ByteCounter counter;
    writeState (counter, record, kit, pads);

    // The block's old bytes go before the new ones are allocated, so the two are never held at once.
    out.reset();
    out.setSize (counter.size);
    ByteFiller filler { static_cast<char*> (out.getData()) };
    writeState (filler, record, kit, pads);
    jassert (filler.at == static_cast<char*> (out.getData()) + out.getSize());
}

juce::MemoryBlock writeStateBlob (const RestoreRecord& record, const SavedKit* kit)
{
    juce::MemoryBlock blob;
    writeStateBlob (record, kit, blob);
    return blob;
}

std::optional<SavedState> readSavedState (const void* data, std::size_t numBytes, std::size_t maxKitAudioBytes)
{
    const auto tree = readTreeStream (data, numBytes);
    if (! tree || tree->type != stateType)
        return std::nullopt;

    RestoreRecord record;
    record.uiState = textOf (*tree, uiStateId);
    record.srcName = textOf (*tree, srcNameId);
    record.srcBpm = numberOf (*tree, srcBpmId);
    const auto demo = scalarOf (*tree, srcDemoId);
    record.srcDemo = isNumber (demo) && (bool) demo;
    if (const auto bytes = binaryOf (*tree, srcWavId))
        record.srcWav = SharedBytes (bytes->data(), bytes->size());

    SavedState state { std::move (record), std::nullopt };
    if (const auto* kit = tree->firstChildOfType (kitType))
        state.kit = readKit (*kit, maxKitAudioBytes);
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
