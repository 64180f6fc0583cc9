/*
 * Tests for saving and loading the processor's state. One group of tests round-trips records and
 * kits through `ThimbleGrooveProcessor`, `writeStateBlob` and `readSavedState`, and checks the
 * result byte for byte against `frameworkBlob` from the test support. Other tests feed hand-made
 * blobs to `setStateInformation` and `readStateBlob`: truncated, foreign, malformed,
 * newer-versioned and wrongly typed ones. They check that loads either replace the whole record or
 * leave it untouched, and that unknown names never reach the identifier pool. The last tests
 * measure allocations to show that snapshots share the source WAV, and that saves and loads copy
 * it at most once.
 */
#include <gtest/gtest.h>
#include "support/ProcessorHarness.h"
#include "support/CountingMalloc.h"
#include "support/FrameworkTree.h"
#include "engine/SavedState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace tg;
using namespace tg::test;

namespace
{
// Each int is narrowed to one char, so a table can hold values such as 0xff or 0x94 for the
// hand-made malformed blobs below.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock b;
    for (int v : values)
    {
        const auto c = (char) v;
        b.append (&c, 1);
    }
    return b;
}

/** A blob of our type with one text property, its name and text written byte for byte. */
juce::MemoryBlock ourTreeWithText (const std::string& name, const std::string& text)
{
    // Every name is appended with its terminating zero (size + 1), so the blob matches the layout
    // the rest of the file expects from the framework's writer.
    juce::MemoryBlock b;
    const std::string type = "ThimbleGroove";
    b.append (type.c_str(), type.size() + 1);
    const char oneProperty[] = { 1, 1 }; // a compressed count: one byte, holding 1
    b.append (oneProperty, sizeof (oneProperty));
    b.append (name.c_str(), name.size() + 1);
    // The value's length covers the marker byte, the text and its terminator. For the text
    // "ab\xeb" (3 bytes) that is 1 + 3 + 1 = 5, a single-byte compressed count.
    const char value[] = { 1, (char) (text.size() + 2), 5 }; // size of marker, text and terminator; text marker
    b.append (value, sizeof (value));
    b.append (text.c_str(), text.size() + 1);
    // A zero child count ends the tree, so the blob is complete and only its text bytes are
    // malformed.
    const char noChildren = 0;
    b.append (&noChildren, 1);
    return b;
}

// Fills every field with a value that differs from the default: a JSON UI state, a name with a
// non-ASCII character, a fractional tempo and the given WAV. A default-constructed record can then
// never pass for it.
RestoreRecord sampleRecord (bool demo, juce::MemoryBlock wav)
{
    RestoreRecord r;
    r.uiState = R"({"sensitivity":0.6,"gridDiv":16,"overrides":{"3":"snare"}})";
    // The literal is split in two so the hex escape stops after its second byte and does not
    // swallow the letter that follows.
    r.srcName = juce::String::fromUTF8 ("Br\xc3\xbc" "ckenloop 92.wav");
    r.srcBpm = 92.25;
    r.srcDemo = demo;
    r.srcWav = std::move (wav);
    return r;
}

/** A small but real WAV file, so the round trip carries bytes of every value. */
juce::MemoryBlock wavBytes()
{
    // 37 is odd, so `i * 37 + 11` takes every byte value once in any 256 consecutive positions.
    // The first 256 bytes therefore cover all values, then the first four are overwritten with a
    // RIFF tag.
    juce::MemoryBlock b (300);
    for (size_t i = 0; i < b.getSize(); ++i)
        b[i] = (char) (i * 37 + 11);
    std::memcpy (b.getData(), "RIFF", 4);
    return b;
}

// The message tags each failure with the case it came from. `srcWav` is compared with
// MemoryBlock's `==`, so sizes and contents must both match.
void expectSameRecord (const RestoreRecord& a, const RestoreRecord& b, const char* what)
{
    EXPECT_EQ (a.uiState, b.uiState) << what;
    EXPECT_EQ (a.srcName, b.srcName) << what;
    EXPECT_EQ (a.srcBpm, b.srcBpm) << what;
    EXPECT_EQ (a.srcDemo, b.srcDemo) << what;
    EXPECT_TRUE (a.srcWav == b.srcWav) << what;
}

// Sets the source before the UI state. The record-independence test below shows neither call
// clears the other's fields.
void store (ThimbleGrooveProcessor& p, const RestoreRecord& r)
{
    p.setSource (r.srcName, r.srcBpm, r.srcDemo, r.srcWav);
    p.setUiState (r.uiState);
}

// Pre-filling the block with 36 bytes (35 characters and a terminator) lets a test catch a save
// that appends to the host's block instead of replacing it.
juce::MemoryBlock saveOf (ThimbleGrooveProcessor& p)
{
    juce::MemoryBlock blob;
    blob.append ("leftover bytes from an earlier save", 36);
    p.getStateInformation (blob);
    return blob;
}

// A xorshift generator fills the block, so each seed gives a fixed, repeatable pattern. Files of
// different seeds or sizes differ, and a rerun reproduces the same bytes.
std::shared_ptr<const juce::MemoryBlock> fileOf (std::size_t size, int seed)
{
    juce::MemoryBlock b (size);
    auto* bytes = static_cast<std::uint8_t*> (b.getData());
    std::uint32_t x = 2463534242u + (std::uint32_t) seed;
    for (std::size_t i = 0; i < size; ++i)
    {
        // One xorshift32 step (shifts 13, 17, 5); only the low byte of the state is kept.
        x ^= x << 13; x ^= x >> 17; x ^= x << 5;
        bytes[i] = (std::uint8_t) x;
    }
    // The block is returned as a shared const pointer, so several pads can hold the very same
    // file, as the kit tests need.
    return std::make_shared<const juce::MemoryBlock> (std::move (b));
}

SavedPad filePad (int note, int group, std::shared_ptr<const juce::MemoryBlock> wav)
{
    SavedPad pad;
    pad.note = note;
    pad.chokeGroup = group;
    pad.wav = std::move (wav);
    return pad;
}

// Describes a pad by a built-in one-shot name with its gain and channel count, instead of by file
// bytes.
SavedPad oneShotPad (int note, const char* name, float gain, int channels)
{
    SavedPad pad;
    pad.note = note;
    pad.oneShot = name;
    pad.gain = gain;
    pad.channels = channels;
    return pad;
}

/** A kit of both kinds of pads: one file played by two pads, built-in one-shots by name, and a
    file beyond the cap that the project leaves out. */
SavedKit mixedKit()
{
    // Pads 0 and 2 (notes 38 and 40) share one pointer, and the reading test checks that this
    // sharing survives a load. Note 49 uses a negative choke group and a file of exactly
    // `maxSavedKitAudioBytes`. Which pads a save keeps is taken from `padsWithinCap`, not assumed
    // here.
    SavedKit kit;
    kit.midiOn = false;
    kit.velocityCurve = 1.45f;
    const auto shared = fileOf (3000, 1);
    kit.pads = { filePad (38, 0, shared), oneShotPad (36, "kick-7QJLqPNU.wav", 0.89f, 1), filePad (40, 2, shared),
                 oneShotPad (42, "hat-zrbPMS1Y.wav", 0.5f, 2), filePad (49, -7, fileOf (maxSavedKitAudioBytes, 2)),
                 filePad (51, 0, fileOf (700, 3)) };
    return kit;
}

// One named saved project: the record, plus a kit only when the project has one.
struct StateCase
{
    const char* name;
    RestoreRecord record;
    std::optional<SavedKit> kit;
};

/** A table of states: what every saved project may hold. */
std::vector<StateCase> stateCases()
{
    RestoreRecord unicode = sampleRecord (false, wavBytes());
    // Characters from several scripts, plus one outside the basic plane, test that names and texts
    // keep their exact UTF-8 bytes.
    unicode.srcName = juce::String::fromUTF8 (u8"\u00bd Caf\u00e9 \u2013 \u4e2d\u6587 \U0001f941.wav");
    unicode.uiState = juce::String::fromUTF8 (u8"{\"label\":\"Gr\u00f6\u00dfe \u2713\",\"n\":\"\U0001f3b5\"}");
    // A source of 17 MiB plus 5 bytes, so its size is not a round number.
    RestoreRecord large = sampleRecord (false, juce::MemoryBlock (*fileOf ((17u << 20) + 5, 4)));
    RestoreRecord minusZero = sampleRecord (false, wavBytes());
    // Minus zero equals zero under `==`, so only a sign check can tell whether the tempo was
    // written bit for bit.
    minusZero.srcBpm = -0.0;
    return {
        { "empty", RestoreRecord {}, std::nullopt },
        { "a demo source", sampleRecord (true, {}), std::nullopt },
        { "a demo source with leftover bytes", sampleRecord (true, wavBytes()), std::nullopt },
        { "a source with its WAV and a kit", sampleRecord (false, wavBytes()), mixedKit() },
        { "a kit whose pads are all beyond the cap", sampleRecord (true, {}),
          SavedKit { true, 1.0f, { filePad (36, 0, fileOf (maxSavedKitAudioBytes + 1, 5)) } } },
        { "a source of 17 MiB", large, std::nullopt },
        { "names and texts beyond ASCII", unicode, mixedKit() },
        { "a tempo of minus zero", minusZero, std::nullopt },
    };
}

bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    // `memcmp` is skipped for empty blocks, whose data pointer may be null; passing null to
    // `memcmp` is undefined even for a length of zero.
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

/** A name the framework has never been asked for in this process (so not in its identifier pool). */
juce::String unusedName (const char* what)
{
    // A 64-bit random hex suffix makes each call produce a name no earlier code has used.
    return juce::String ("tg-never-interned-") + what + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
}

/** Whether the framework's identifier pool holds this text: a text it holds already comes back as
    the pool's own copy, a new one as the very text it was given. */
bool isInIdentifierPool (const juce::String& text)
{
    // Building the probe from a std::string gives it a fresh buffer, so an address match below can
    // only mean the pool adopted this very buffer. The lookup itself adds the text to the pool, so
    // each text can be tested only once.
    const juce::String probe (text.toStdString()); // characters of its own, shared with no other text
    const juce::Identifier pooled (probe);
    return pooled.getCharPointer().getAddress() != probe.getCharPointer().getAddress();
}
} // namespace

TEST (SavedState, RoundTripThroughANewProcessorKeepsEveryField)
{
    // `wavSaved` tells whether the blob should carry a `srcWav` property. Only a non-demo source
    // with bytes does.
    struct Case { const char* name; RestoreRecord record; bool wavSaved; };
    const Case cases[] = {
        { "non-demo source with its WAV", sampleRecord (false, wavBytes()), true },
        { "demo source drops leftover bytes", sampleRecord (true, wavBytes()), false },
        { "non-demo source without bytes", sampleRecord (false, {}), false },
        { "empty record", RestoreRecord {}, false },
    };
    for (const auto& c : cases)
    {
        auto saver = makeProcessor();
        store (*saver, c.record);
        const auto blob = saveOf (*saver);

        // The blob is read back with the framework's own tree reader, so the test checks the saved
        // layout, not just what the processor can read.
        const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
        ASSERT_TRUE (tree.hasType ("ThimbleGroove")) << c.name;
        juce::StringArray names;
        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.add (tree.getPropertyName (i).toString());
        // `EXPECT_EQ` on StringArrays checks the order too: five properties in this order, with
        // `srcWav` last and only when saved.
        juce::StringArray expected { "version", "uiState", "srcName", "srcBpm", "srcDemo" };
        if (c.wavSaved)
            expected.add ("srcWav");
        EXPECT_EQ (names, expected) << c.name;
        EXPECT_TRUE (tree["version"].isInt()) << c.name;
        EXPECT_EQ ((int) tree["version"], 2) << c.name;
        EXPECT_EQ (tree.getNumChildren(), 0) << c.name;

        auto loader = makeProcessor();
        loader->setStateInformation (blob.getData(), (int) blob.getSize());
        // Where no WAV is saved, the loaded record must come back with an empty `srcWav`, even if
        // the saved record had leftover bytes.
        auto expectedRecord = c.record;
        if (! c.wavSaved)
            expectedRecord.srcWav.reset();
        expectSameRecord (loader->getRestoreSnapshot(), expectedRecord, c.name);
    }
}

TEST (SavedState, WritesWhatTheFrameworksTreeWriterWritesByteForByte)
{
    for (const auto& c : stateCases())
    {
        // The optional kit is passed on as a pointer, null for projects without one.
        const auto* kit = c.kit ? &*c.kit : nullptr;
        const auto expected = frameworkBlob (c.record, kit);
        EXPECT_TRUE (sameBytes (writeStateBlob (c.record, kit), expected)) << c.name;

        // The processor's save fills the host's block with the same bytes, whatever the block held.
        juce::MemoryBlock host ("leftover bytes from an earlier save", 36);
        // The overload that writes into an existing block must replace its 36 leftover bytes
        // entirely.
        writeStateBlob (c.record, kit, host);
        EXPECT_TRUE (sameBytes (host, expected)) << c.name;
    }
}

TEST (SavedState, ReadsEveryStateTheFrameworksTreeWriterWritesBitForBit)
{
    for (const auto& c : stateCases())
    {
        const auto blob = frameworkBlob (c.record, c.kit ? &*c.kit : nullptr);
        const auto read = readSavedState (blob.getData(), blob.getSize());
        ASSERT_TRUE (read.has_value()) << c.name;
        auto expected = c.record;
        // Demo records are read back without their WAV, whatever bytes the writer was given.
        if (expected.srcDemo)
            expected.srcWav.reset();
        expectSameRecord (read->restore, expected, c.name);
        // Comparing `std::string` copies checks the raw UTF-8 bytes on top of the String
        // comparison.
        EXPECT_EQ (read->restore.srcName.toStdString(), expected.srcName.toStdString()) << c.name;
        EXPECT_EQ (read->restore.uiState.toStdString(), expected.uiState.toStdString()) << c.name;
        // Catches a minus-zero tempo read back as plus zero, which the `==` in `expectSameRecord`
        // cannot see.
        EXPECT_EQ (std::signbit (read->restore.srcBpm), std::signbit (expected.srcBpm)) << c.name;

        // Only pads that `padsWithinCap` keeps are expected. A kit must be present exactly when at
        // least one pad remains, so the all-over-the-cap case expects no kit at all.
        const auto pads = c.kit ? padsWithinCap (*c.kit) : std::vector<SavedPad>();
        ASSERT_EQ (read->kit.has_value(), ! pads.empty()) << c.name;
        if (pads.empty())
            continue;
        EXPECT_EQ (read->kit->midiOn, c.kit->midiOn) << c.name;
        EXPECT_EQ (read->kit->velocityCurve, c.kit->velocityCurve) << c.name;
        ASSERT_EQ (read->kit->pads.size(), pads.size()) << c.name;
        for (std::size_t i = 0; i < pads.size(); ++i)
        {
            const auto &got = read->kit->pads[i], &want = pads[i];
            EXPECT_EQ (got.note, want.note) << c.name;
            EXPECT_EQ (got.chokeGroup, want.chokeGroup) << c.name;
            EXPECT_EQ (got.oneShot, want.oneShot) << c.name;
            EXPECT_EQ ((got.wav == nullptr), (want.wav == nullptr)) << c.name;
            // Gain and channels are checked only for one-shot pads; file pads are checked by their
            // bytes instead.
            if (want.oneShot.isNotEmpty())
            {
                EXPECT_EQ (got.gain, want.gain) << c.name;
                EXPECT_EQ (got.channels, want.channels) << c.name;
            }
            if (want.wav != nullptr && got.wav != nullptr)
                EXPECT_TRUE (sameBytes (*got.wav, *want.wav)) << c.name << ", pad " << want.note;
        }
        // Pads that played one file share one copy of it, as they did when saved.
        EXPECT_EQ (read->kit->pads[0].wav, read->kit->pads[2].wav) << c.name;
    }
}

TEST (SavedState, ALoadedStateLeavesNoUnknownNameBehind)
{
    // Each place a state may hold a name the plug-in does not know.
    struct Case { const char* name; std::function<juce::ValueTree (const juce::String&)> stateWith; };
    const Case cases[] = {
        { "a property of the state", [] (const juce::String& n) {
              juce::ValueTree t ("ThimbleGroove");
              t.setProperty ("srcName", "Loop", nullptr);
              return t.setProperty (n, 1, nullptr); } },
        { "a child of the state", [] (const juce::String& n) {
              juce::ValueTree t ("ThimbleGroove");
              t.appendChild (juce::ValueTree (n), nullptr);
              return t; } },
        { "a property of the kit", [] (const juce::String& n) {
              juce::ValueTree t ("ThimbleGroove");
              juce::ValueTree kit ("Kit");
              kit.setProperty (n, "x", nullptr);
              t.appendChild (kit, nullptr);
              return t; } },
        { "a property of a pad", [] (const juce::String& n) {
              juce::ValueTree t ("ThimbleGroove"), kit ("Kit"), pad ("Pad");
              pad.setProperty ("note", 36, nullptr);
              pad.setProperty ("group", 0, nullptr);
              pad.setProperty ("oneShot", "kick-7QJLqPNU.wav", nullptr);
              pad.setProperty ("gain", 1.0, nullptr);
              pad.setProperty ("channels", 1, nullptr);
              pad.setProperty (n, 2.5, nullptr);
              kit.appendChild (pad, nullptr);
              t.appendChild (kit, nullptr);
              return t; } },
        { "a child of a sample", [] (const juce::String& n) {
              juce::ValueTree t ("ThimbleGroove"), kit ("Kit"), sample ("Sample");
              sample.setProperty ("wav", juce::var (juce::MemoryBlock ("RIFF", 4)), nullptr);
              sample.appendChild (juce::ValueTree (n), nullptr);
              kit.appendChild (sample, nullptr);
              t.appendChild (kit, nullptr);
              return t; } },
    };
    auto p = makeProcessor();
    for (const auto& c : cases)
    {
        // The blob is written byte for byte: a tree made here would put its names in the pool itself.
        const auto placeholder = juce::String ("tg-placeholder-name-of-64-characters-").paddedRight ('p', 64);
        const auto unknown = unusedName ("state").paddedRight ('u', 64).substring (0, 64);
        auto blob = [&] {
            juce::MemoryOutputStream out;
            c.stateWith (placeholder).writeToStream (out);
            return out.getMemoryBlock();
        }();
        auto* bytes = static_cast<char*> (blob.getData());
        // Finds the placeholder's bytes in the written blob; the assertion guards against a writer
        // that stored the name in some other form.
        auto* at = std::search (bytes, bytes + blob.getSize(), placeholder.toRawUTF8(), placeholder.toRawUTF8() + 64);
        ASSERT_NE (at, bytes + blob.getSize()) << c.name;
        // Overwrites the placeholder in place, so the unknown name reaches the processor only as
        // blob bytes, never through a framework String or Identifier made in the test.
        std::memcpy (at, unknown.toRawUTF8(), 64);

        // The pool lets go of unused names now and then; once it has just done so it waits 30 s.
        juce::StringPool::getGlobalPool().garbageCollect();
        p->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_FALSE (isInIdentifierPool (unknown)) << c.name;
    }
    // Only the first case sets `srcName`, and the others replace the whole record. An empty name
    // after the last load shows the loads were accepted, not skipped.
    EXPECT_EQ (p->getRestoreSnapshot().srcName, "") << "the last state holds no name";
}

TEST (SavedState, DamagedOrForeignBlobsChangeNothing)
{
    // The processor holds a known record first, so any blob that changes even one field shows up.
    auto p = makeProcessor();
    const auto kept = sampleRecord (false, wavBytes());
    store (*p, kept);
    const auto good = saveOf (*p);

    // Every proper prefix of a good blob is a truncated save.
    for (size_t n = 1; n < good.getSize(); ++n)
    {
        p->setStateInformation (good.getData(), (int) n);
        expectSameRecord (p->getRestoreSnapshot(), kept, ("truncated to " + std::to_string (n)).c_str());
    }

    // A well-formed tree with a familiar property name but a foreign type must still be rejected.
    juce::ValueTree other ("SomeOtherPlugin");
    other.setProperty ("srcName", "not ours", nullptr);
    juce::MemoryOutputStream otherBlob;
    other.writeToStream (otherBlob);

    juce::MemoryBlock noise (4096);
    // A fixed seed keeps the noise the same on every run.
    juce::Random rng (1234);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) rng.nextInt (256);

    struct Case { const char* name; juce::MemoryBlock blob; };
    const Case cases[] = {
        { "another plug-in's tree", otherBlob.getMemoryBlock() },
        { "random bytes", noise },
        { "XML text", juce::MemoryBlock ("<ThimbleGroove version=\"2\"/>", 29) },
        // type, one property whose binary value claims 2 GiB
        { "binary length beyond the blob", bytes ({ 'T', 0, 1, 1, 'w', 0, 4, 0xff, 0xff, 0xff, 0x7f, 8, 1, 2 }) },
        // type, no properties, then two billion children
        { "child count beyond the blob", bytes ({ 'T', 0, 0, 4, 0, 0x94, 0x35, 0x77 }) },
        { "negative property count", bytes ({ 'T', 0, 0x81, 1, 0 }) },
        { "int property of the wrong size", bytes ({ 'T', 0, 1, 'x', 0, 2, 1, 7, 0 }) },
        // Our type with one text property whose bytes are not well-formed UTF-8: the framework's
        // text type would step over the terminator of "ab" followed by a three-byte lead.
        { "text ending in a cut-off sequence", ourTreeWithText ("srcName", "ab\xeb") },
        { "text holding overlong UTF-8", ourTreeWithText ("uiState", "{\"a\":\"\xc1\x93\"}") },
        { "text holding a lone continuation byte", ourTreeWithText ("srcDemo", "\xb3") },
        { "property name holding 0xff", ourTreeWithText ("src\xffName", "Loop") },
    };
    for (const auto& c : cases)
    {
        p->setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        expectSameRecord (p->getRestoreSnapshot(), kept, c.name);
    }
    // Both a null pointer and a valid pointer with size zero are tried; neither may clear the kept
    // record.
    p->setStateInformation (nullptr, 0);
    p->setStateInformation (good.getData(), 0);
    expectSameRecord (p->getRestoreSnapshot(), kept, "zero bytes");
}

TEST (SavedState, NewerVersionWithMissingFieldsTakesDefaults)
{
    // Version 3, one known field and an unknown array property show that a newer save loads, with
    // defaults for every missing field.
    juce::ValueTree tree ("ThimbleGroove");
    tree.setProperty ("version", 3, nullptr);
    tree.setProperty ("srcName", "Funk Break", nullptr);
    tree.setProperty ("future", juce::Array<juce::var> { 1, "two", 3.0 }, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);

    auto p = makeProcessor();
    // The source stored beforehand, including its WAV, must be gone after the load: fields missing
    // from a loaded state take their defaults instead of keeping old values.
    store (*p, sampleRecord (false, wavBytes()));
    p->setStateInformation (out.getData(), (int) out.getDataSize());
    RestoreRecord expected;
    expected.srcName = "Funk Break";
    expectSameRecord (p->getRestoreSnapshot(), expected, "version 3");
}

TEST (SavedState, WrongKindsConvertAndABinaryNameIsNoText)
{
    juce::ValueTree tree ("ThimbleGroove");
    // Every field has the wrong kind. Numbers and text convert (42 to "42", "120.5" to 120.5, 1 to
    // true), but a binary `srcName` reads as empty text, and text in `srcWav` reads as no bytes.
    tree.setProperty ("uiState", 42, nullptr);
    tree.setProperty ("srcName", juce::var (wavBytes()), nullptr);
    tree.setProperty ("srcBpm", "120.5", nullptr);
    tree.setProperty ("srcDemo", 1, nullptr);
    tree.setProperty ("srcWav", "not bytes", nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);

    auto restored = readStateBlob (out.getData(), out.getDataSize());
    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->uiState, "42");
    EXPECT_EQ (restored->srcName, "");
    EXPECT_EQ (restored->srcBpm, 120.5);
    EXPECT_TRUE (restored->srcDemo);
    EXPECT_EQ (restored->srcWav.getSize(), 0u);
}

TEST (RestoreRecordOps, SourceAndEditStateChangeIndependentlyAndSnapshotsStayPut)
{
    auto p = makeProcessor();
    p->setUiState ("{\"gridDiv\":8}");
    p->setSource ("one.wav", 100.0, false, wavBytes());
    // The snapshot is a value of its own: later setters must not change it, as the last three
    // checks confirm.
    const auto before = p->getRestoreSnapshot();

    // A new demo source with no bytes replaces the name, tempo, flag and WAV but leaves the UI
    // state alone.
    p->setSource ("two.wav", 87.0, true, {});
    auto now = p->getRestoreSnapshot();
    EXPECT_EQ (now.uiState, "{\"gridDiv\":8}");
    EXPECT_EQ (now.srcName, "two.wav");
    EXPECT_TRUE (now.srcDemo);
    EXPECT_EQ (now.srcWav.getSize(), 0u);

    p->setUiState ("{}");
    now = p->getRestoreSnapshot();
    EXPECT_EQ (now.srcName, "two.wav");
    EXPECT_EQ (now.srcBpm, 87.0);

    EXPECT_EQ (before.srcName, "one.wav");
    EXPECT_EQ (before.uiState, "{\"gridDiv\":8}");
    EXPECT_TRUE (before.srcWav == wavBytes());
}

TEST (RestoreRecordOps, SnapshotsSavesAndLoadsCostTheSourceOnceAtMost)
{
    // A source far larger than anything else the processor allocates on these paths.
    constexpr std::size_t sourceBytes = 8u << 20;
    constexpr std::size_t besideTheSource = 1u << 20;
    auto p = makeProcessor();
    p->setUiState ("{\"gridDiv\":16}");
    p->setSource ("take.wav", 96.0, false, juce::MemoryBlock (*fileOf (sourceBytes, 6)));

    RestoreRecord snapshot;
    // Costing under 1 MiB for an 8 MiB source shows the snapshot shares the WAV instead of copying
    // it.
    const auto snapshotCost = allocationsDuring ([&] { snapshot = p->getRestoreSnapshot(); });
    EXPECT_LT (snapshotCost.bytes, besideTheSource) << "a snapshot shares the source";
    EXPECT_EQ (snapshot.srcWav.getSize(), sourceBytes);

    juce::MemoryBlock host ("leftover bytes from an earlier save", 36);
    const auto saveCost = allocationsDuring ([&] { p->getStateInformation (host); });
    // The save may allocate the host block's final size plus the margin, so it cannot build the
    // whole blob elsewhere and then copy it in.
    EXPECT_LT (saveCost.bytes, host.getSize() + besideTheSource) << "a save writes the host's block and nothing else of its size";

    auto loader = makeProcessor();
    const auto loadCost = allocationsDuring ([&] { loader->setStateInformation (host.getData(), (int) host.getSize()); });
    // The load may allocate one copy of the source plus the margin: the WAV is copied out of the
    // host's bytes once.
    EXPECT_LT (loadCost.bytes, sourceBytes + besideTheSource) << "a load copies the source out of the host's bytes once";
    EXPECT_TRUE (loader->getRestoreSnapshot().srcWav == snapshot.srcWav);
}
