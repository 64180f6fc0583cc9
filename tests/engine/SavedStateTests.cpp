#include <gtest/gtest.h>
#include "support/ProcessorHarness.h"
#include "engine/SavedState.h"

using namespace tg;
using namespace tg::test;

namespace
{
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
    juce::MemoryBlock b;
    const std::string type = "ThimbleGroove";
    b.append (type.c_str(), type.size() + 1);
    const char oneProperty[] = { 1, 1 }; // a compressed count: one byte, holding 1
    b.append (oneProperty, sizeof (oneProperty));
    b.append (name.c_str(), name.size() + 1);
    const char value[] = { 1, (char) (text.size() + 2), 5 }; // size of marker, text and terminator; text marker
    b.append (value, sizeof (value));
    b.append (text.c_str(), text.size() + 1);
    const char noChildren = 0;
    b.append (&noChildren, 1);
    return b;
}

RestoreRecord sampleRecord (bool demo, juce::MemoryBlock wav)
{
    RestoreRecord r;
    r.uiState = R"({"sensitivity":0.6,"gridDiv":16,"overrides":{"3":"snare"}})";
    r.srcName = juce::String::fromUTF8 ("Br\xc3\xbc" "ckenloop 92.wav");
    r.srcBpm = 92.25;
    r.srcDemo = demo;
    r.srcWav = std::move (wav);
    return r;
}

/** A small but real WAV file, so the round trip carries bytes of every value. */
juce::MemoryBlock wavBytes()
{
    juce::MemoryBlock b (300);
    for (size_t i = 0; i < b.getSize(); ++i)
        b[i] = (char) (i * 37 + 11);
    std::memcpy (b.getData(), "RIFF", 4);
    return b;
}

void expectSameRecord (const RestoreRecord& a, const RestoreRecord& b, const char* what)
{
    EXPECT_EQ (a.uiState, b.uiState) << what;
    EXPECT_EQ (a.srcName, b.srcName) << what;
    EXPECT_EQ (a.srcBpm, b.srcBpm) << what;
    EXPECT_EQ (a.srcDemo, b.srcDemo) << what;
    EXPECT_TRUE (a.srcWav == b.srcWav) << what;
}

void store (ThimbleGrooveProcessor& p, const RestoreRecord& r)
{
    p.setSource (r.srcName, r.srcBpm, r.srcDemo, r.srcWav);
    p.setUiState (r.uiState);
}

juce::MemoryBlock saveOf (ThimbleGrooveProcessor& p)
{
    juce::MemoryBlock blob;
    blob.append ("leftover bytes from an earlier save", 36);
    p.getStateInformation (blob);
    return blob;
}
} // namespace

TEST (SavedState, RoundTripThroughANewProcessorKeepsEveryField)
{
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

        const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
        ASSERT_TRUE (tree.hasType ("ThimbleGroove")) << c.name;
        juce::StringArray names;
        for (int i = 0; i < tree.getNumProperties(); ++i)
            names.add (tree.getPropertyName (i).toString());
        juce::StringArray expected { "version", "uiState", "srcName", "srcBpm", "srcDemo" };
        if (c.wavSaved)
            expected.add ("srcWav");
        EXPECT_EQ (names, expected) << c.name;
        EXPECT_TRUE (tree["version"].isInt()) << c.name;
        EXPECT_EQ ((int) tree["version"], 2) << c.name;
        EXPECT_EQ (tree.getNumChildren(), 0) << c.name;

        auto loader = makeProcessor();
        loader->setStateInformation (blob.getData(), (int) blob.getSize());
        auto expectedRecord = c.record;
        if (! c.wavSaved)
            expectedRecord.srcWav.reset();
        expectSameRecord (loader->getRestoreSnapshot(), expectedRecord, c.name);
    }
}

TEST (SavedState, DamagedOrForeignBlobsChangeNothing)
{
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

    juce::ValueTree other ("SomeOtherPlugin");
    other.setProperty ("srcName", "not ours", nullptr);
    juce::MemoryOutputStream otherBlob;
    other.writeToStream (otherBlob);

    juce::MemoryBlock noise (4096);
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
    p->setStateInformation (nullptr, 0);
    p->setStateInformation (good.getData(), 0);
    expectSameRecord (p->getRestoreSnapshot(), kept, "zero bytes");
}

TEST (SavedState, NewerVersionWithMissingFieldsTakesDefaults)
{
    juce::ValueTree tree ("ThimbleGroove");
    tree.setProperty ("version", 3, nullptr);
    tree.setProperty ("srcName", "Funk Break", nullptr);
    tree.setProperty ("future", juce::Array<juce::var> { 1, "two", 3.0 }, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);

    auto p = makeProcessor();
    store (*p, sampleRecord (false, wavBytes()));
    p->setStateInformation (out.getData(), (int) out.getDataSize());
    RestoreRecord expected;
    expected.srcName = "Funk Break";
    expectSameRecord (p->getRestoreSnapshot(), expected, "version 3");
}

TEST (SavedState, WrongKindsConvertAndABinaryNameIsNoText)
{
    juce::ValueTree tree ("ThimbleGroove");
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
    const auto before = p->getRestoreSnapshot();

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
