// The plug-in state that the Ardour round trip carries through a session file:
//   tg-state-chunk inject <saved-chunk> <out-chunk>   puts the fixture state (a source with its WAV
//                                                       bytes and an edit state; TG_STATE_SECONDS long,
//                                                       with a kit when TG_STATE_WITH_KIT=1) into a chunk
//                                                       the host saved
//   tg-state-chunk check <saved-chunk>                 exit 3 unless the chunk holds the fixture state
//   tg-state-chunk kit <saved-chunk>                   exit 3 unless the chunk holds a kit; says how it is kept
// A chunk is the host's VST3 preset container: a header naming the class, the data, and a list
// of entries ("Comp" for the component's state, "Cont" for the controller's). The component's
// state, written by the framework's wrapper, is the plug-in's blob followed by the wrapper's
// private data and its "JUCEPrivateData" marker.

#include "engine/SavedState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <optional>
#include <vector>
#include <iostream>

namespace
{
juce::MemoryBlock fixtureWav (double seconds)
{
    // Two different tones: the bytes of a real file the page could have loaded.
    constexpr double rate = 48000.0;
    const int frames = (int) (seconds * rate);
    juce::AudioBuffer<float> audio (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto t = (double) i / rate;
        audio.setSample (0, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)));
        audio.setSample (1, i, (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * t)));
    }

    juce::MemoryBlock bytes;
    {
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, 2, 16, {}, 0));
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }
    return bytes;
}

/** The source and edit state the checks put into a session: half a second of audio, or as much
    as TG_STATE_SECONDS asks for (a big project). */
tg::RestoreRecord fixtureRecord()
{
    const auto seconds = juce::SystemStats::getEnvironmentVariable ("TG_STATE_SECONDS", "0.5").getDoubleValue();
    tg::RestoreRecord record;
    record.uiState = juce::String::fromUTF8 (u8"{\"view\":\"kit\",\"swing\":0.58,\"label\":\"Caf\u00e9 take \u2713\"}");
    record.srcName = juce::String::fromUTF8 (u8"Brushed groove 93 \u00bd.wav");
    record.srcBpm = 93.5;
    record.srcDemo = false;
    record.srcWav = fixtureWav (juce::jlimit (0.01, 3600.0, seconds));
    return record;
}

/** The plug-in's own part of a component state saved through the framework's VST3 wrapper
    (the whole block when the wrapper's trailer is missing; empty when the trailer is damaged). */
juce::MemoryBlock pluginPart (const juce::MemoryBlock& chunk)
{
    static constexpr char marker[] = "JUCEPrivateData";
    const auto markerSize = std::strlen (marker);
    const auto size = chunk.getSize();
    const auto* bytes = static_cast<const char*> (chunk.getData());
    if (size < markerSize + 2 * sizeof (juce::int64) || std::memcmp (bytes + size - markerSize, marker, markerSize) != 0)
        return chunk;

    juce::int64 privateSize = 0;
    std::memcpy (&privateSize, bytes + size - markerSize - sizeof (juce::int64), sizeof (privateSize));
    privateSize = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) privateSize);
    const auto trailer = (juce::uint64) privateSize + markerSize + 2 * sizeof (juce::int64);
    if (privateSize < 0 || trailer > size)
        return {};
    return juce::MemoryBlock (bytes, (size_t) (size - trailer));
}

struct PresetContainer
{
    juce::String classId;
    std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;

    juce::MemoryBlock* find (const char* id)
    {
        for (auto& e : entries)
            if (e.first == id)
                return &e.second;
        return nullptr;
    }
};

constexpr size_t headerSize = 4 + 4 + 32 + 8;
constexpr size_t entrySize = 4 + 8 + 8;

std::optional<PresetContainer> readContainer (const juce::MemoryBlock& bytes)
{
    const auto* d = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    if (size < headerSize || std::memcmp (d, "VST3", 4) != 0)
        return std::nullopt;

    PresetContainer c;
    c.classId = juce::String (d + 8, 32);
    const auto listAt = (juce::uint64) juce::ByteOrder::littleEndianInt64 (d + 40);
    if (listAt > size - 8 || std::memcmp (d + listAt, "List", 4) != 0)
        return std::nullopt;
    const auto count = (juce::uint64) juce::ByteOrder::littleEndianInt (d + listAt + 4);
    if (count > (size - listAt - 8) / entrySize)
        return std::nullopt;
    for (juce::uint64 i = 0; i < count; ++i)
    {
        const auto* e = d + listAt + 8 + i * entrySize;
        const auto offset = (juce::uint64) juce::ByteOrder::littleEndianInt64 (e + 4);
        const auto length = (juce::uint64) juce::ByteOrder::littleEndianInt64 (e + 12);
        if (offset > size || length > size - offset)
            return std::nullopt;
        c.entries.emplace_back (juce::String (e, 4), juce::MemoryBlock (d + offset, (size_t) length));
    }
    return c;
}

juce::MemoryBlock writeContainer (const PresetContainer& c)
{
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (c.classId.toRawUTF8(), 32);
    juce::uint64 listAt = headerSize;
    for (const auto& e : c.entries)
        listAt += e.second.getSize();
    out.writeInt64 ((juce::int64) listAt);

    std::vector<juce::uint64> offsets;
    for (const auto& e : c.entries)
    {
        offsets.push_back ((juce::uint64) out.getPosition());
        out.write (e.second.getData(), e.second.getSize());
    }
    out.write ("List", 4);
    out.writeInt ((int) c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i)
    {
        out.write (c.entries[i].first.toRawUTF8(), 4);
        out.writeInt64 ((juce::int64) offsets[i]);
        out.writeInt64 ((juce::int64) c.entries[i].second.getSize());
    }
    return out.getMemoryBlock();
}

std::optional<PresetContainer> loadContainer (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        std::cerr << "cannot read " << file.getFullPathName() << "\n";
        return std::nullopt;
    }
    auto c = readContainer (bytes);
    if (! c || c->find ("Comp") == nullptr || c->classId.length() != 32)
    {
        std::cerr << "the saved chunk (" << bytes.getSize() << " bytes) is not a VST3 state container with a component state\n";
        return std::nullopt;
    }
    return c;
}

int inject (const juce::File& in, const juce::File& out)
{
    auto c = loadContainer (in);
    if (! c)
        return 1;
    const auto record = fixtureRecord();
    if (record.srcWav.getSize() == 0)
    {
        std::cerr << "could not make the fixture WAV\n";
        return 1;
    }
    // With TG_STATE_WITH_KIT=1 the state also holds a kit: a built-in one-shot by name and a pad of
    // the user's own audio.
    std::optional<tg::SavedKit> kit;
    if (juce::SystemStats::getEnvironmentVariable ("TG_STATE_WITH_KIT", {}) == "1")
    {
        kit.emplace();
        tg::SavedPad oneShot;
        oneShot.note = 36;
        oneShot.oneShot = "kick-7QJLqPNU.wav";
        oneShot.gain = 0.89f;
        tg::SavedPad own;
        own.note = 38;
        own.wav = std::make_shared<const juce::MemoryBlock> (fixtureWav (0.1));
        kit->pads = { oneShot, own };
    }
    // The bare blob, without the wrapper's private data: a state the plug-in saves later carries
    // that data again, so `check` can tell it from this chunk merely copied along by the host.
    *c->find ("Comp") = tg::writeStateBlob (record, kit ? &*kit : nullptr);

    const auto bytes = writeContainer (*c);
    if (! out.replaceWithData (bytes.getData(), bytes.getSize()))
    {
        std::cerr << "could not write " << out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "put a state holding the source '" << record.srcName << "' (" << record.srcWav.getSize()
              << " WAV bytes)" << (kit ? " and a kit" : "") << " into the session's chunk\n";
    return 0;
}

int check (const juce::File& file)
{
    auto c = loadContainer (file);
    if (! c)
        return 1;
    const auto& chunk = *c->find ("Comp");
    const auto part = pluginPart (chunk);
    if (part.getSize() == chunk.getSize())
    {
        std::cout << "the component state lacks the wrapper's private data: the plug-in did not write it\n";
        return 3;
    }
    const auto restored = tg::readStateBlob (part.getData(), part.getSize());
    if (! restored)
    {
        std::cout << "the component state (" << chunk.getSize() << " bytes) is not a Thimble Groove state\n";
        return 3;
    }

    const auto expected = fixtureRecord();
    juce::StringArray differences;
    if (restored->uiState != expected.uiState)
        differences.add ("uiState '" + restored->uiState + "'");
    if (restored->srcName != expected.srcName)
        differences.add ("srcName '" + restored->srcName + "'");
    if (restored->srcBpm != expected.srcBpm)
        differences.add ("srcBpm " + juce::String (restored->srcBpm));
    if (restored->srcDemo != expected.srcDemo)
        differences.add ("srcDemo " + juce::String (restored->srcDemo ? "true" : "false"));
    if (restored->srcWav != expected.srcWav)
        differences.add ("srcWav of " + juce::String ((int) restored->srcWav.getSize()) + " bytes, expected "
                         + juce::String ((int) expected.srcWav.getSize()));

    if (! differences.isEmpty())
    {
        std::cout << "the reopened session's state differs: " << differences.joinIntoString ("; ") << "\n";
        return 3;
    }
    std::cout << "the reopened session kept the source '" << restored->srcName << "' (" << restored->srcWav.getSize()
              << " WAV bytes) and the edit state\n";
    return 0;
}
int kit (const juce::File& file)
{
    auto c = loadContainer (file);
    if (! c)
        return 1;
    const auto part = pluginPart (*c->find ("Comp"));
    const auto state = tg::readSavedState (part.getData(), part.getSize());
    if (! state || ! state->kit || state->kit->pads.empty())
    {
        std::cout << "the plug-in's state (" << part.getSize() << " bytes) holds no kit\n";
        return 3;
    }
    int named = 0;
    for (const auto& pad : state->kit->pads)
        named += pad.oneShot.isNotEmpty() ? 1 : 0;
    std::cout << "the plug-in's state (" << part.getSize() << " bytes) holds a kit of " << state->kit->pads.size()
              << " pads, " << named << " of them built-in one-shots kept by name\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto fileArg = [] (const char* path)
    { return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path)); };

    if (argc == 4 && std::strcmp (argv[1], "inject") == 0)
        return inject (fileArg (argv[2]), fileArg (argv[3]));
    if (argc == 3 && std::strcmp (argv[1], "check") == 0)
        return check (fileArg (argv[2]));
    if (argc == 3 && std::strcmp (argv[1], "kit") == 0)
        return kit (fileArg (argv[2]));
    std::cerr << "usage: tg-state-chunk inject <saved-chunk> <out-chunk> | check <saved-chunk> | kit <saved-chunk>\n";
    return 2;
}
