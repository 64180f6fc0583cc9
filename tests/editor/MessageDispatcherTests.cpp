/*
 * Exercises MessageDispatcher, which takes JSON messages from the page and turns them into
 * processor changes, service calls and events on a sink. The Bridge fixture joins a processor, a
 * StatusTimer and a dispatcher whose services mostly only record what they are asked. It also
 * gives a settable clock and, by default, a fake WAV decoder. The tests cover the ready handshake
 * and restore, single and chunked source uploads with the edit state tied to them, preview and kit
 * audio, capture, exports, downloads and link opening. They also cover how malformed, forged or
 * failing input is contained.
 */
#include <gtest/gtest.h>
#include "support/MemoryCeiling.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/RecordingSink.h"
#include "support/WavFixtures.h"
#include "support/FakeDialogs.h"
#include "support/TempFolder.h"
#include "editor/ExportSaves.h"
#include "editor/MessageDispatcher.h"
#include "editor/StretchService.h"
#include "editor/NativeState.h"
#include "editor/WavCodec.h"

using namespace tg;
using namespace tg::test;

namespace
{
/** Stands in for the WAV codec: "wav:<rate>:<samples>:<value>" decodes to a mono buffer of
    that many samples of that value; anything else does not decode. */
bool fakeDecodeWav (const juce::String& text, juce::AudioBuffer<float>& buffer, double& rate)
{
    // The text is split on colons with no quote characters, so exactly four fields must result.
    // getIntValue gives 0 for a count that is not a number, so it falls into the samples < 1
    // refusal. The rate is taken as given, without a check.
    auto parts = juce::StringArray::fromTokens (text, ":", "");
    if (parts.size() != 4 || parts[0] != "wav")
        return false;
    const int samples = parts[2].getIntValue();
    if (samples < 1)
        return false;
    // The buffer is resized to one channel of the stated length before filling, so the caller's
    // earlier contents are replaced.
    buffer.setSize (1, samples);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), parts[3].getFloatValue(), samples);
    rate = parts[1].getDoubleValue();
    return true;
}

using Decoder = std::function<bool (const juce::String&, juce::AudioBuffer<float>&, double&)>;

// Encodes raw bytes, for payloads built from a MemoryBlock such as zeroed blocks of an exact size.
juce::String base64Of (const juce::MemoryBlock& bytes) { return juce::Base64::toBase64 (bytes.getData(), bytes.getSize()); }
// Encodes a C string's characters without its terminator, so base64Of ("RIFF") decodes back to
// four bytes.
juce::String base64Of (const char* text) { return juce::Base64::toBase64 (text); }

// Writes a var on one line. Comparing two values through this checks the same keys in the same
// order with the same values, however the expected text was spaced.
juce::String json (const juce::var& v) { return juce::JSON::toString (v, true); }
/** JSON text written as `json` writes it, to compare with an event's payload. */
juce::String json (const char* text) { return json (juce::JSON::parse (text)); }

// Test fixture around one processor and its dispatcher. Each service forwards to the StatusTimer
// or the sink, or only records the call in opened, calls, grooveSaves or exportChanges. Tests can
// then see what the dispatcher asked for without real files or dialogs. Members are declared in
// the order they must be built: processor, sink, status, then dispatcher, which refers to all
// three.
struct Bridge
{
    std::unique_ptr<ThimbleGrooveProcessor> processor;
    RecordingSink sink;
    std::unique_ptr<StatusTimer> status;
    std::unique_ptr<MessageDispatcher> dispatcher;
    juce::StringArray opened;
    // Each entry is built in the service lambda as the call's name with its arguments joined by
    // commas, so one string compare checks both.
    juce::StringArray calls;   // the services asked, as "name(arguments)"
    // Every slot passed to saveGroove, in order, so a test can check both the count and the exact
    // name and bytes.
    std::vector<ExportSlot> grooveSaves;
    // Counts calls to exportChanged; an emptied slot counts as a change too.
    int exportChanges = 0;
    // The only time nowMs reports. Tests move it by hand to cross the upload idle limit, and it
    // never advances on its own.
    double clockMs = 1000.0;

    // beforeEditor runs on the processor before the StatusTimer and dispatcher exist. Whatever it
    // stores is therefore already present when they are built, which the first-ready test relies
    // on.
    explicit Bridge (MessageDispatcher::Limits limits = {}, std::function<void (ThimbleGrooveProcessor&)> beforeEditor = {},
                     Decoder decoder = fakeDecodeWav)
        : processor (makeProcessor())
    {
        if (beforeEditor)
            beforeEditor (*processor);
        status = std::make_unique<StatusTimer> (*processor, sink);
        MessageDispatcher::Services services;
        // Every lambda captures this. A Bridge must not be moved while its dispatcher lives, or
        // the services would point at the old object.
        services.pushNativeState = [this] { status->pushNativeState(); };
        services.sendMidiDevices = [this] { sink.emit (bridge::midiDevices, bridge::makeMidiDevices ({}, true)); };
        // The decoder is chosen per Bridge, so forged-file tests can pass the real decodeWavBase64
        // and failure tests can pass one that throws.
        services.decodeWav = std::move (decoder);
        // The opener returns true for every URL. Whether a URL arrives at all is what the tests
        // check.
        services.openUrl = [this] (const juce::String& url) { opened.add (url); return true; };
        services.exportChanged = [this] { ++exportChanges; };
        services.nowMs = [this] { return clockMs; };
        services.saveGroove = [this] (const ExportSlot& slot) { grooveSaves.push_back (slot); calls.add ("saveGroove(" + slot.filename + ")"); };
        services.saveDownload = [this] (const juce::String& name, const juce::MemoryBlock& bytes)
        { calls.add ("saveDownload(" + name + "," + bytes.toString() + ")"); };
        // Returning true here is followed by no tgStretchResult event in the tests, only the
        // recorded call. The ratio is written with juce::String, so 2.0 shows as "2".
        services.stretch = [this] (const juce::String& reqId, const juce::String& base64, double ratio)
        { calls.add ("stretch(" + reqId + "," + base64 + "," + juce::String (ratio) + ")"); return true; };
        services.pickSamples = [this] (const juce::String& mode) { calls.add ("pickSamples(" + mode + ")"); };
        services.readSample = [this] (const juce::String& id, const juce::String& path) { calls.add ("readSample(" + id + "," + path + ")"); };
        dispatcher = std::make_unique<MessageDispatcher> (*processor, sink, services, limits);
    }

    // Text goes through JSON::parse first. Broken or empty text reaches the dispatcher as whatever
    // parse makes of it, which the dispatch test expects to change nothing.
    void send (const juce::String& jsonText) { dispatcher->handleNativeMessage (juce::JSON::parse (jsonText)); }

    // Builds the message field by field, so numbers stay numbers and long base64 strings need no
    // escaping into JSON text.
    void send (std::initializer_list<std::pair<const char*, juce::var>> fields)
    {
        // The var made from the object takes ownership through its reference count, so no delete
        // is needed.
        auto* o = new juce::DynamicObject();
        for (const auto& [k, v] : fields)
            o->setProperty (k, v);
        dispatcher->handleNativeMessage (juce::var (o));
    }

    // Runs one stereo block of n samples with no MIDI through the processor and returns what it
    // wrote. This is how the tests hear the preview loop, the shot and any fade.
    juce::AudioBuffer<float> block (int n = 64)
    {
        juce::AudioBuffer<float> b (2, n);
        b.clear();
        juce::MidiBuffer m;
        processor->processBlock (b, m);
        return b;
    }
};

// Builds a restore record with a fixed name "Loop A" and bpm 96. Only the UI text, the demo flag
// and the number of zeroed WAV bytes vary between cases.
RestoreRecord recordWith (const juce::String& ui, bool demo, std::size_t wavBytes)
{
    RestoreRecord r;
    r.uiState = ui;
    r.srcName = "Loop A";
    r.srcBpm = 96.0;
    r.srcDemo = demo;
    r.srcWav = juce::MemoryBlock (wavBytes, true);
    return r;
}

// Puts a record into the processor through its setters, setting the source before the UI state.
void storeRecord (ThimbleGrooveProcessor& p, const RestoreRecord& r)
{
    p.setSource (r.srcName, r.srcBpm, r.srcDemo, r.srcWav);
    p.setUiState (r.uiState);
}
} // namespace

//==============================================================================
TEST (ReadyHandshake, AnswersStateDevicesAndRestoreOnlyForAStoredSourceWithEdits)
{
    // A restore is offered only when UI text exists and there is a source to go with it. Either
    // WAV bytes or the demo flag counts as a source; edits without either, or bytes without edits,
    // are not enough.
    struct Case { const char* name; RestoreRecord stored; bool restore; };
    const Case cases[] = {
        { "nothing stored", RestoreRecord {}, false },
        { "edits and WAV bytes", recordWith ("{\"gridDiv\":16}", false, 10), true },
        { "edits of a demo loop without bytes", recordWith ("{\"gridDiv\":16}", true, 0), true },
        { "edits but neither demo nor bytes", recordWith ("{\"gridDiv\":16}", false, 0), false },
        { "bytes but no edit state", recordWith ("", false, 10), false },
    };
    for (const auto& c : cases)
    {
        // The record is stored through beforeEditor, so it is in the processor before the
        // dispatcher is built.
        Bridge b ({}, [&] (ThimbleGrooveProcessor& p) { storeRecord (p, c.stored); });
        b.send (R"({"type":"ready"})");
        // Either way the answer ends with word on the restore, so the page knows whether to wait.
        juce::StringArray expected { "tgFromNative", "tgMidiDevices", c.restore ? "tgRestore" : "tgNoRestore" };
        EXPECT_EQ (b.sink.ids(), expected) << c.name;
        if (c.restore)
        {
            // The restore payload carries exactly these four keys in this order, and the WAV bytes
            // are not among them.
            const auto& restore = b.sink.last ("tgRestore")->payload;
            EXPECT_EQ (propertyNames (restore), (juce::StringArray { "uiState", "name", "bpm", "demo" })) << c.name;
            EXPECT_EQ (restore["uiState"].toString(), c.stored.uiState) << c.name;
            EXPECT_EQ (restore["name"].toString(), "Loop A") << c.name;
            EXPECT_EQ ((double) restore["bpm"], 96.0) << c.name;
            EXPECT_EQ ((bool) restore["demo"], c.stored.srcDemo) << c.name;
        }
        // Each case uses a fresh Bridge, so one ready always gives a count of 1.
        EXPECT_EQ (b.dispatcher->getReadyCount(), 1);
    }
}

TEST (ReadyHandshake, FirstReadyUsesTheEditorsSnapshotLaterOnesTheProcessorsRecord)
{
    // The processor starts with "Loop A" and UI text {"v":1}. The page then sends a new source and
    // new edits before its first ready.
    Bridge b ({}, [] (ThimbleGrooveProcessor& p) { storeRecord (p, recordWith ("{\"v\":1}", false, 4)); });

    // The page changes source and edits before its first ready arrives.
    b.send ({ { "type", "sourceAudio" }, { "name", "New.wav" }, { "bpm", 120.0 }, { "wavBase64", base64Of ("RIFFdata") } });
    b.send ({ { "type", "uiState" }, { "json", "{\"v\":2}" } });

    b.send (R"({"type":"ready"})");
    // The first ready still reports Loop A and v1, the snapshot taken when the dispatcher was
    // made, and not the messages that arrived since.
    EXPECT_EQ (b.sink.last ("tgRestore")->payload["name"].toString(), "Loop A");
    EXPECT_EQ (b.sink.last ("tgRestore")->payload["uiState"].toString(), "{\"v\":1}");

    b.send (R"({"type":"ready"})"); // a reloaded page
    // A later ready reads the processor's current record, which the sourceAudio and uiState
    // messages had changed.
    EXPECT_EQ (b.sink.last ("tgRestore")->payload["name"].toString(), "New.wav");
    EXPECT_EQ (b.sink.last ("tgRestore")->payload["uiState"].toString(), "{\"v\":2}");
    // By now the dispatcher's snapshot also holds the bytes sent in the sourceAudio message.
    EXPECT_TRUE (b.dispatcher->getRestoreSnapshot().srcWav == juce::MemoryBlock ("RIFFdata", 8));
    EXPECT_EQ (b.dispatcher->getReadyCount(), 2);
}

//==============================================================================
TEST (SourceMessages, SingleSourceAudioStoresWholeFilesOnly)
{
    // A refused source keeps the project's old one, but not its edit state: the page goes on
    // editing the new source, and those edits must not come back on the old one.
    struct Case { const char* name; juce::String message; bool stored; juce::String srcName; double bpm; bool demo; juce::MemoryBlock wav; const char* refusal; };
    // The limit is 64 bytes, so 64 are stored and 65 are refused as "too large". Base64 with a bad
    // character, or cut short of a four-character group, is refused as "unreadable". A demo source
    // keeps no bytes even when some are sent, missing fields default to an empty name and bpm 0,
    // and bpm given as text is read as a number.
    const Case cases[] = {
        { "WAV bytes", R"({"type":"sourceAudio","name":"a.wav","bpm":91.5,"wavBase64":")" + base64Of ("RIFF1234") + "\"}", true, "a.wav", 91.5, false, juce::MemoryBlock ("RIFF1234", 8), nullptr },
        { "demo ignores its audio", R"({"type":"sourceAudio","demo":true,"name":"Demo 2","bpm":100,"wavBase64":"UklGRg=="})", true, "Demo 2", 100.0, true, {}, nullptr },
        { "missing fields take defaults", R"({"type":"sourceAudio"})", true, "", 0.0, false, {}, nullptr },
        { "bpm as text converts", R"({"type":"sourceAudio","name":"b","bpm":"87.5"})", true, "b", 87.5, false, {}, nullptr },
        { "bad base64 keeps the old source", R"({"type":"sourceAudio","name":"cut","wavBase64":"UklG!!!!RGF0YQ=="})", false, {}, 0, false, {}, "unreadable" },
        { "base64 cut mid-group keeps the old source", R"({"type":"sourceAudio","name":"cut","wavBase64":"UklGRg"})", false, {}, 0, false, {}, "unreadable" },
        { "over the size limit keeps the old source", R"({"type":"sourceAudio","name":"big","wavBase64":")" + base64Of (juce::MemoryBlock (65, true)) + "\"}", false, {}, 0, false, {}, "too large" },
        { "exactly the size limit is stored", R"({"type":"sourceAudio","name":"max","wavBase64":")" + base64Of (juce::MemoryBlock (64, true)) + "\"}", true, "max", 0.0, false, juce::MemoryBlock (64, true), nullptr },
    };
    MessageDispatcher::Limits limits;
    limits.maxSourceBytes = 64;
    for (const auto& c : cases)
    {
        // Each case starts from an old record with UI text "{}" and 3 zero bytes, so a refusal
        // shows as that record surviving.
        const auto old = recordWith ("{}", false, 3);
        Bridge b (limits, [&] (ThimbleGrooveProcessor& p) { storeRecord (p, old); });
        b.send (c.message);
        // The edits sent after each source show which record they attach to. A stored source takes
        // them, and a refused one leaves the UI state empty.
        b.send (R"({"type":"uiState","json":"{\"new\":1}"})");
        const auto now = b.processor->getRestoreSnapshot();
        if (c.stored)
        {
            EXPECT_EQ (now.uiState, "{\"new\":1}") << c.name;
            EXPECT_EQ (now.srcName, c.srcName) << c.name;
            EXPECT_EQ (now.srcBpm, c.bpm) << c.name;
            EXPECT_EQ (now.srcDemo, c.demo) << c.name;
            EXPECT_TRUE (now.srcWav == c.wav) << c.name;
            // A stored source emits no event; only a refusal answers the page.
            EXPECT_TRUE (b.sink.events.empty()) << c.name;
        }
        else
        {
            EXPECT_EQ (now.uiState, "") << c.name;
            EXPECT_EQ (now.srcName, old.srcName) << c.name;
            EXPECT_TRUE (now.srcWav == old.srcWav) << c.name;
            ASSERT_EQ (b.sink.ids(), juce::StringArray { "tgSourceRefused" }) << c.name;
            const auto& refusal = b.sink.last ("tgSourceRefused")->payload;
            EXPECT_EQ (propertyNames (refusal), (juce::StringArray { "name", "reason" })) << c.name;
            // The refusal repeats the name exactly as the message sent it, or empty when none was
            // sent.
            EXPECT_EQ (refusal["name"].toString(), juce::JSON::parse (c.message)["name"].toString()) << c.name;
            EXPECT_EQ (refusal["reason"].toString(), c.refusal) << c.name;
        }
    }
}

TEST (SourceMessages, DefaultLimitIsTheAudioFileLimit)
{
    EXPECT_EQ (MessageDispatcher::Limits {}.maxSourceBytes, 262'144'000u);
}

TEST (ChunkedUpload, SequencesStoreOnlyWholeUploads)
{
    // Chunk payloads of 4, 8 and 4 bytes. With a limit of 12, "RIFF" plus "WAVEdata" fits exactly,
    // while two "WAVEdata" chunks make 16 and do not.
    const auto partA = base64Of ("RIFF"), partB = base64Of ("WAVEdata"), partC = base64Of ("more");
    struct Case { const char* name; std::vector<juce::String> messages; bool stored; juce::String bytes; juce::String srcName; };
    // Chunks whose id differs from the open upload are ignored. A second begin drops the first
    // upload, and its later chunks and end do nothing. A chunk or end with no begin, or a begin
    // with no id, stores nothing. One chunk that is not base64 drops the whole upload, even when
    // good chunks and an end follow.
    const Case cases[] = {
        { "begin, chunks, end",
          { R"({"type":"sourceAudioBegin","id":"x1","name":"song.wav","bpm":128})", "{\"type\":\"sourceAudioChunk\",\"id\":\"x1\",\"data\":\"" + partA + "\"}",
            "{\"type\":\"sourceAudioChunk\",\"id\":\"x1\",\"data\":\"" + partB + "\"}", R"({"type":"sourceAudioEnd","id":"x1"})" },
          true, "RIFFWAVEdata", "song.wav" },
        { "a chunk of another id is left out",
          { R"({"type":"sourceAudioBegin","id":"x1","name":"song.wav"})", "{\"type\":\"sourceAudioChunk\",\"id\":\"x1\",\"data\":\"" + partA + "\"}",
            "{\"type\":\"sourceAudioChunk\",\"id\":\"x0\",\"data\":\"" + partC + "\"}", R"({"type":"sourceAudioEnd","id":"x1"})" },
          true, "RIFF", "song.wav" },
        { "a second begin drops the first upload",
          { R"({"type":"sourceAudioBegin","id":"x1","name":"old.wav"})", "{\"type\":\"sourceAudioChunk\",\"id\":\"x1\",\"data\":\"" + partA + "\"}",
            R"({"type":"sourceAudioBegin","id":"x2","name":"new.wav"})", "{\"type\":\"sourceAudioChunk\",\"id\":\"x1\",\"data\":\"" + partC + "\"}",
            R"({"type":"sourceAudioEnd","id":"x1"})", "{\"type\":\"sourceAudioChunk\",\"id\":\"x2\",\"data\":\"" + partB + "\"}",
            R"({"type":"sourceAudioEnd","id":"x2"})" },
          true, "WAVEdata", "new.wav" },
        { "chunk before any begin and end without begin",
          { "{\"type\":\"sourceAudioChunk\",\"id\":\"x1\",\"data\":\"" + partA + "\"}", R"({"type":"sourceAudioEnd","id":"x1"})" },
          false, {}, {} },
        { "a begin with an empty id opens nothing",
          { R"({"type":"sourceAudioBegin","name":"n.wav"})", "{\"type\":\"sourceAudioChunk\",\"data\":\"" + partA + "\"}", R"({"type":"sourceAudioEnd"})" },
          false, {}, {} },
        { "a chunk that is not base64 drops the upload",
          { R"({"type":"sourceAudioBegin","id":"x1","name":"song.wav"})", "{\"type\":\"sourceAudioChunk\",\"id\":\"x1\",\"data\":\"" + partA + "\"}",
            R"({"type":"sourceAudioChunk","id":"x1","data":"ab$d"})", "{\"type\":\"sourceAudioChunk\",\"id\":\"x1\",\"data\":\"" + partB + "\"}",
            R"({"type":"sourceAudioEnd","id":"x1"})" },
          false, {}, {} },
        { "an upload past the size limit is dropped",
          { R"({"type":"sourceAudioBegin","id":"x1","name":"huge.wav"})", "{\"type\":\"sourceAudioChunk\",\"id\":\"x1\",\"data\":\"" + partB + "\"}",
            "{\"type\":\"sourceAudioChunk\",\"id\":\"x1\",\"data\":\"" + partB + "\"}", R"({"type":"sourceAudioEnd","id":"x1"})" },
          false, {}, {} },
    };
    MessageDispatcher::Limits limits;
    limits.maxSourceBytes = 12;
    for (const auto& c : cases)
    {
        // Every case starts from a kept source, so a dropped upload shows as kept.wav with "keep"
        // still stored.
        Bridge b (limits, [] (ThimbleGrooveProcessor& p) { p.setSource ("kept.wav", 90.0, false, juce::MemoryBlock ("keep", 4)); });
        for (const auto& m : c.messages)
            b.send (m);
        const auto now = b.processor->getRestoreSnapshot();
        if (c.stored)
        {
            EXPECT_EQ (now.srcName, c.srcName) << c.name;
            EXPECT_EQ (now.srcWav.toString(), c.bytes) << c.name;
            EXPECT_FALSE (now.srcDemo) << c.name;
        }
        else
        {
            EXPECT_EQ (now.srcName, "kept.wav") << c.name;
            EXPECT_EQ (now.srcWav.toString(), "keep") << c.name;
        }
        // Whatever the sequence, once it is over no upload stays open and no bytes stay held.
        EXPECT_FALSE (b.dispatcher->isUploadOpen()) << c.name;
        EXPECT_EQ (b.dispatcher->getUploadedBytes(), 0u) << c.name;
    }
}

TEST (ChunkedUpload, OversizedUploadIsFreedAtOnceAndAStalledOneAfterTheIdleLimit)
{
    MessageDispatcher::Limits limits;
    limits.maxSourceBytes = 8;
    Bridge b (limits);
    b.send (R"({"type":"sourceAudioBegin","id":"x1"})");
    b.send ({ { "type", "sourceAudioChunk" }, { "id", "x1" }, { "data", base64Of ("12345678") } });
    // Exactly 8 bytes against a limit of 8 stay open and held.
    EXPECT_EQ (b.dispatcher->getUploadedBytes(), 8u);
    // One more byte makes 9 against a limit of 8. The upload is closed and its 8 bytes freed at
    // once, before any end arrives.
    b.send ({ { "type", "sourceAudioChunk" }, { "id", "x1" }, { "data", base64Of ("9") } });
    EXPECT_FALSE (b.dispatcher->isUploadOpen());
    EXPECT_EQ (b.dispatcher->getUploadedBytes(), 0u);

    b.send (R"({"type":"sourceAudioBegin","id":"x2"})");
    b.send ({ { "type", "sourceAudioChunk" }, { "id", "x2" }, { "data", base64Of ("1234") } });
    // 29000 ms of quiet is still inside the idle limit, so the sweep leaves the upload open.
    b.clockMs += 29000.0;
    b.dispatcher->dropStalledUpload();
    EXPECT_TRUE (b.dispatcher->isUploadOpen());
    b.send ({ { "type", "sourceAudioChunk" }, { "id", "x2" }, { "data", base64Of ("56") } });
    // The sweep after this second wait still keeps the upload, which shows the 29000 ms counts
    // from the chunk and not from the begin.
    b.clockMs += 29000.0; // each chunk restarts the idle time
    b.dispatcher->dropStalledUpload();
    EXPECT_EQ (b.dispatcher->getUploadedBytes(), 6u);
    // 31000 ms have now passed since the last chunk, beyond the limit. The upload is dropped, and
    // its 6 bytes are freed.
    b.clockMs += 2000.0;
    b.dispatcher->dropStalledUpload();
    EXPECT_FALSE (b.dispatcher->isUploadOpen());
    EXPECT_EQ (b.dispatcher->getUploadedBytes(), 0u);
    b.send (R"({"type":"sourceAudioEnd","id":"x2"})");
    // The end arrives after the drop and finds nothing to store, so the source stays empty.
    EXPECT_EQ (b.processor->getRestoreSnapshot().srcWav.getSize(), 0u);
}

TEST (EditState, EditsAreKeptOnlyWithTheSourceTheyWereMadeOn)
{
    // Builds a chunk message for an upload id with its base64 data.
    const auto chunk = [] (const char* id, const juce::String& data)
    { return "{\"type\":\"sourceAudioChunk\",\"id\":\"" + juce::String (id) + "\",\"data\":\"" + data + "\"}"; };
    // Builds a uiState message whose json field is the given plain text.
    const auto edits = [] (const char* v) { return "{\"type\":\"uiState\",\"json\":\"" + juce::String (v) + "\"}"; };
    const juce::String begin = R"({"type":"sourceAudioBegin","id":"x1","name":"song.wav","bpm":128})";
    const juce::String end = R"({"type":"sourceAudioEnd","id":"x1"})";
    const juce::String stall = "stall";   // the upload then stays quiet past the idle limit
    // Builds a single sourceAudio message carrying a whole file.
    const auto whole = [] (const char* name, const juce::String& data)
    { return "{\"type\":\"sourceAudio\",\"name\":\"" + juce::String (name) + "\",\"wavBase64\":\"" + data + "\"}"; };

    struct Case { const char* name; std::vector<juce::String> messages; juce::String srcName; juce::String uiState; juce::StringArray refusals; };
    // Edits sent while an upload is open are held and stored only if it ends whole. A stall, an
    // unreadable chunk or an oversized upload refuses the source by name and reason, and drops the
    // held and later edits, leaving the UI state empty. A whole source that replaces an unfinished
    // upload, or a second begin, raises no refusal. The upload's held edits still go, so "old"
    // remains.
    const Case cases[] = {
        { "edits sent while the source arrives wait for its end",
          { begin, chunk ("x1", base64Of ("RIFF")), edits ("E1"), chunk ("x1", base64Of ("data")), end },
          "song.wav", "E1", {} },
        { "edits of an upload that never ends are not kept",
          { begin, chunk ("x1", base64Of ("RIFF")), edits ("E1"), stall, edits ("E2") },
          "kept.wav", "", { "song.wav incomplete" } },
        { "a chunk that is not base64 refuses the source and its later edits",
          { begin, chunk ("x1", "ab$d"), end, edits ("E1") },
          "kept.wav", "", { "song.wav unreadable" } },
        { "a source past the size limit is refused by name",
          { begin, chunk ("x1", base64Of ("WAVEdata")), chunk ("x1", base64Of ("WAVEdata")), end, edits ("E1") },
          "kept.wav", "", { "song.wav too large" } },
        { "the next source taken keeps its edits again",
          { whole ("big.wav", base64Of (juce::MemoryBlock (13, true))), edits ("E1"), whole ("small.wav", base64Of ("RIFF")), edits ("E2") },
          "small.wav", "E2", { "big.wav too large" } },
        { "a whole source that replaces an unfinished upload is no refusal; the upload's edits go with it",
          { begin, chunk ("x1", base64Of ("RIFF")), edits ("E1"), whole ("loop.wav", base64Of ("WAVE")) },
          "loop.wav", "old", {} },
        { "a second upload drops the edits held for the first",
          { begin, edits ("E1"), R"({"type":"sourceAudioBegin","id":"x2","name":"two.wav"})", chunk ("x2", base64Of ("RIFF")),
            R"({"type":"sourceAudioEnd","id":"x2"})" },
          "two.wav", "old", {} },
    };
    MessageDispatcher::Limits limits;
    limits.maxSourceBytes = 12;
    for (const auto& c : cases)
    {
        // Each case starts with kept.wav and UI state "old". An empty result means the edits were
        // cleared, and "old" means none were taken for the source that won.
        Bridge b (limits, [] (ThimbleGrooveProcessor& p) { p.setSource ("kept.wav", 90.0, false, juce::MemoryBlock ("keep", 4)); p.setUiState ("old"); });
        for (const auto& m : c.messages)
        {
            if (m != stall)
            {
                b.send (m);
                continue;
            }
            // The stall step moves the clock one millisecond past uploadIdleLimitMs, then sweeps
            // for stalled uploads.
            b.clockMs += limits.uploadIdleLimitMs + 1.0;
            b.dispatcher->dropStalledUpload();
        }
        const auto now = b.processor->getRestoreSnapshot();
        EXPECT_EQ (now.srcName, c.srcName) << c.name;
        EXPECT_EQ (now.uiState, c.uiState) << c.name;
        juce::StringArray refusals;
        // Refusals are gathered as "name reason" in the order they were emitted.
        for (const auto& e : b.sink.events)
            if (e.id == "tgSourceRefused")
                refusals.add (e.payload["name"].toString() + " " + e.payload["reason"].toString());
        EXPECT_EQ (refusals, c.refusals) << c.name;
        EXPECT_FALSE (b.dispatcher->isUploadOpen()) << c.name;
    }
}

TEST (EditState, UiStateIsStoredAsTextWithoutReadingIt)
{
    struct Case { const char* message; juce::String stored; };
    // The json field is kept as text whatever it holds, even text that is not JSON. A missing
    // field, or one that is an object rather than a string, stores an empty string in place of
    // "old".
    const Case cases[] = {
        { R"({"type":"uiState","json":"{\"gridDiv\":16,\"gains\":[1,0.5]}"})", "{\"gridDiv\":16,\"gains\":[1,0.5]}" },
        { R"({"type":"uiState","json":"not json at all {"})", "not json at all {" },
        { R"({"type":"uiState"})", "" },
        { R"({"type":"uiState","json":{"gridDiv":16}})", "" },
    };
    for (const auto& c : cases)
    {
        Bridge b ({}, [] (ThimbleGrooveProcessor& p) { p.setUiState ("old"); p.setSource ("s", 1.0, true, {}); });
        b.send (c.message);
        EXPECT_EQ (b.processor->getRestoreSnapshot().uiState, c.stored) << c.message;
        // The source is read back after every message to show that uiState never touches it.
        EXPECT_EQ (b.processor->getRestoreSnapshot().srcName, "s") << c.message;
    }
}

//==============================================================================
TEST (AuditionMessages, BuffersShotsAndTransportReachTheProcessor)
{
    Bridge b;
    // Loads 1000 samples of 0.5 at 44100 Hz as the loop; loopEndSec 0 is sent with it.
    b.send (R"({"type":"previewBuffer","base64":"wav:44100:1000:0.5","loopEndSec":0})");
    EXPECT_FALSE (b.processor->isPreviewPlaying()); // a new buffer does not start anything
    // A negative offset is held at 0, so the loop plays from its start and the first sample is
    // 0.5.
    b.send (R"({"type":"previewPlay","offsetSec":-3})");
    EXPECT_EQ (b.processor->getLoopPositionSeconds(), 0.0);
    EXPECT_EQ (b.block().getSample (0, 0), 0.5f);

    b.send (R"({"type":"previewBuffer","base64":"not a wav"})"); // keeps the loop
    EXPECT_EQ (b.block().getSample (1, 0), 0.5f);

    // A shot of 0.25 is added on top of the loop, so the first sample is 0.5 + 0.25 = 0.75. Its
    // negative fromSec is held at 0 as well.
    b.send (R"({"type":"previewShot","base64":"wav:44100:100000:0.25","fromSec":-1})");
    EXPECT_EQ (b.processor->getShotPositionSeconds(), 0.0);
    EXPECT_FLOAT_EQ (b.block().getSample (0, 0), 0.75f);
    const double shotPosition = b.processor->getShotPositionSeconds();
    b.send (R"({"type":"previewShot","base64":"garbage","fromSec":0})"); // the running shot goes on
    EXPECT_EQ (b.processor->getShotPositionSeconds(), shotPosition);
    EXPECT_FLOAT_EQ (b.block().getSample (0, 0), 0.75f);

    b.send (R"({"type":"previewStop"})");
    EXPECT_FALSE (b.processor->isPreviewPlaying());
    // A long block lets whatever follows the stop fade out, so the next 64 samples are silent on
    // channel 0.
    b.block (4096); // what played fades out
    EXPECT_EQ (b.block().getMagnitude (0, 64), 0.0f);

    // Arming is a separate state from playing, and previewStop clears it too.
    b.send (R"({"type":"previewArm","offsetSec":-0.5})");
    EXPECT_TRUE (b.processor->isPreviewArmed());
    b.send (R"({"type":"previewStop"})");
    EXPECT_FALSE (b.processor->isPreviewArmed());

    // An offset given as text, or one too large to be a finite double, also lands at 0.
    b.send (R"({"type":"previewPlay","offsetSec":"soon"})");
    EXPECT_EQ (b.processor->getLoopPositionSeconds(), 0.0);
    b.send (R"({"type":"previewPlay","offsetSec":1e999})");
    EXPECT_EQ (b.processor->getLoopPositionSeconds(), 0.0);
    // No audition message answers the page.
    EXPECT_TRUE (b.sink.events.empty());
}

TEST (CaptureMessages, StartAndStopTheProcessorsCapture)
{
    Bridge b;
    b.send (R"({"type":"startCapture"})");
    EXPECT_TRUE (b.processor->isCapturing());
    b.send (R"({"type":"stopCapture"})");
    EXPECT_FALSE (b.processor->isCapturing());
}

TEST (ExportMessages, ExportStateFillsTheSlot)
{
    Bridge b;
    b.send (R"({"type":"exportState","filename":"groove.mid","base64":"TVRoZA=="})");
    // The slot keeps both fields exactly as sent, without decoding the base64.
    EXPECT_EQ (b.dispatcher->getExportSlot().filename, "groove.mid");
    EXPECT_EQ (b.dispatcher->getExportSlot().base64, "TVRoZA==");
    // An exportState with no fields empties the slot, not leaves it.
    b.send (R"({"type":"exportState"})");
    EXPECT_EQ (b.dispatcher->getExportSlot().filename, "");
    EXPECT_EQ (b.dispatcher->getExportSlot().base64, "");
    // Both messages count as changes, the filling one and the emptying one.
    EXPECT_EQ (b.exportChanges, 2);
}

TEST (OpenExternal, OnlySecureAddressesReachTheOpener)
{
    struct Case { const char* message; bool opened; };
    const Case cases[] = {
        { R"({"type":"openExternal","url":"https://larder.example/manual?p=1"})", true },
        { R"({"type":"openExternal","url":"http://larder.example/"})", false },
        { R"({"type":"openExternal","url":"HTTPS://larder.example/"})", false },
        { R"({"type":"openExternal","url":"file:///etc/passwd"})", false },
        { R"({"type":"openExternal","url":" https://larder.example/"})", false },
        { R"({"type":"openExternal"})", false },
        { R"({"type":"openExternal","url":["https://larder.example/"]})", false },
    };
    for (const auto& c : cases)
    {
        Bridge b;
        b.send (c.message);
        EXPECT_EQ (b.opened.size(), c.opened ? 1 : 0) << c.message;
        EXPECT_TRUE (b.sink.events.empty()) << c.message;
    }
}

//==============================================================================
TEST (Dispatch, UnknownMalformedAndNotYetServedMessagesChangeNothing)
{
    // Types match only as exact, case-sensitive strings under "type". Wrong case, another key, a
    // number or null type, an array, a bare string, broken or empty JSON, null and an empty object
    // are all ignored.
    const char* messages[] = {
        R"({"type":"Ready"})", R"({"type":"READY"})", R"({"kind":"ready"})", R"({"type":7})", R"({"type":null})",
        R"(["ready"])", R"("ready")", R"({"type":"ready")", "", "null", "{}",
        R"({"type":"startcapture"})", R"({"type":"previewplay"})", R"({"type":"savegroove"})",
        R"({"type":"kitsample","base64":"wav:44100:10:1","note":60})", R"({"type":"DownloadFree","base64":"TVRoZA=="})",
    };
    for (const auto* m : messages)
    {
        // Each message meets a stored record, so a wrongly handled ready or sourceAudio would show
        // as a restore event or a changed name.
        Bridge b ({}, [] (ThimbleGrooveProcessor& p) { storeRecord (p, recordWith ("{}", false, 2)); });
        b.send (m);
        EXPECT_TRUE (b.sink.events.empty()) << m;
        EXPECT_EQ (b.dispatcher->getReadyCount(), 0) << m;
        EXPECT_FALSE (b.processor->isCapturing()) << m;
        EXPECT_FALSE (b.processor->isPreviewPlaying()) << m;
        EXPECT_TRUE (b.dispatcher->getExportSlot().filename.isEmpty()) << m;
        EXPECT_EQ (b.processor->getRestoreSnapshot().srcName, "Loop A") << m;
        EXPECT_TRUE (b.opened.isEmpty()) << m;
        EXPECT_TRUE (b.calls.isEmpty()) << m;
        EXPECT_FALSE (b.processor->isKitSlotLoaded (60)) << m;
    }
}

TEST (Base64Append, AcceptsOnlyWholeStandardBase64WithinTheLimit)
{
    struct Case { const char* text; bool ok; const char* bytes; };
    // appendBase64 adds decoded bytes only when the whole text is standard base64 in complete
    // four-character groups, with padding only at the end. Whitespace and the "-" and "_"
    // characters are refused. Any failure leaves out exactly as it was, with nothing partly
    // appended.
    const Case cases[] = {
        { "", true, "" },
        { "TWFu", true, "Man" },
        { "TWE=", true, "Ma" },
        { "TQ==", true, "M" },
        { "TWF", false, "" },
        { "TW=u", false, "" },
        { "T===", false, "" },
        { "TWFu TWFu", false, "" },
        { "TWFu\n", false, "" },
        { "TWFu-_==", false, "" },
        { "TWFuTWFuTWFu", false, "" }, // 9 bytes after the 3 already there: over the limit of 10
    };
    for (const auto& c : cases)
    {
        // out starts with 3 bytes, and they count against the limit of 10.
        juce::MemoryBlock out ("abc", 3);
        const bool ok = appendBase64 (c.text, out, 10);
        EXPECT_EQ (ok, c.ok) << c.text;
        EXPECT_EQ (out.toString(), juce::String ("abc") + c.bytes) << c.text;
    }
}

TEST (ReadyHandshake, AProjectReopenedInANewProcessorGivesTheSourceBack)
{
    // Holds the state one processor writes, to be read by another.
    juce::MemoryBlock projectState;
    {
        // The first Bridge is destroyed at the end of this block, so nothing but projectState
        // carries over.
        Bridge first;
        first.send ({ { "type", "sourceAudio" }, { "name", "Take 3.wav" }, { "bpm", 104.0 }, { "wavBase64", base64Of ("RIFF....WAVEfmt ") } });
        first.send ({ { "type", "uiState" }, { "json", "{\"gridDiv\":16,\"feelTiming\":0.8}" } });
        first.processor->getStateInformation (projectState);
    }

    // The state is read into the new processor before its dispatcher exists, as beforeEditor runs
    // first.
    Bridge reopened ({}, [&] (ThimbleGrooveProcessor& p) { p.setStateInformation (projectState.getData(), (int) projectState.getSize()); });
    reopened.send (R"({"type":"ready"})");
    const auto* restore = reopened.sink.last ("tgRestore");
    ASSERT_NE (restore, nullptr);
    EXPECT_EQ (restore->payload["uiState"].toString(), "{\"gridDiv\":16,\"feelTiming\":0.8}");
    EXPECT_EQ (restore->payload["name"].toString(), "Take 3.wav");
    EXPECT_EQ ((double) restore->payload["bpm"], 104.0);
    EXPECT_FALSE ((bool) restore->payload["demo"]);
    // The WAV bytes are not in the restore payload, but the dispatcher's snapshot holds them.
    EXPECT_EQ (reopened.dispatcher->getRestoreSnapshot().srcWav.toString(), "RIFF....WAVEfmt ");
}

TEST (AuditionMessages, ARealWavFromThePagePlaysSampleForSample)
{
    // Real WAV round trip at 22050 Hz. The loop ends at 200 samples, so a 256-sample block wraps:
    // output sample i equals input sample i % 200, and sample 230 equals input 30.
    juce::AudioBuffer<float> loop (2, 300);
    for (int i = 0; i < 300; ++i)
    {
        // The two channels differ in sign and slope, so swapped or mixed channels would show.
        loop.setSample (0, i, (float) i / 512.0f);
        loop.setSample (1, i, -(float) i / 1024.0f);
    }
    Bridge b;
    // The processor is prepared at the WAV's own rate, so the output can be compared sample for
    // sample.
    b.processor->prepareToPlay (22050.0, 64);
    // A second dispatcher with only the real decoder set drives the Bridge's processor; the
    // Bridge's own dispatcher is not used here.
    MessageDispatcher::Services services;
    services.decodeWav = decodeWavBase64;
    MessageDispatcher dispatcher (*b.processor, b.sink, services);

    auto message = std::make_unique<juce::DynamicObject>();
    message->setProperty ("type", "previewBuffer");
    message->setProperty ("base64", encodeWavBase64 (loop, 22050.0));
    message->setProperty ("loopEndSec", 200.0 / 22050.0);
    dispatcher.handleNativeMessage (juce::var (message.release()));
    dispatcher.handleNativeMessage (juce::JSON::parse (R"({"type":"previewPlay","offsetSec":0})"));

    auto out = b.block (256);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ (out.getSample (0, i), loop.getSample (0, i % 200)) << i;
        EXPECT_EQ (out.getSample (1, i), loop.getSample (1, i % 200)) << i;
    }
}

//==============================================================================
TEST (Dispatch, AForgedWavInAnyMessageThatCarriesOneLeavesTheHostRunning)
{
    // The good WAV is 4410 samples of 0.25, a tenth of a second at 44100 Hz.
    juce::AudioBuffer<float> quarter (1, 4410);
    quarter.clear();
    juce::FloatVectorOperations::fill (quarter.getWritePointer (0), 0.25f, 4410);
    const auto goodWav = encodeWavBase64 (quarter, 44100.0);

    // Every forged case runs with a MemoryCeiling of 64u << 20 bytes. The assertion requires that
    // the ceiling actually took effect.
    MemoryCeiling ceiling (64u << 20);
    ASSERT_TRUE (ceiling.isActive());
    for (const auto& forged : forgedWavs())
    {
        SCOPED_TRACE (forged.what);
        const auto text = base64Of (forged.bytes);
        // This Bridge uses the real decoder, so the forged bytes meet real WAV parsing.
        Bridge b ({}, {}, decodeWavBase64);

        // A loop and a shot already sound; a forged file either replaces them with the frames it
        // holds or leaves them as they were.
        b.send ({ { "type", "previewBuffer" }, { "base64", goodWav } });
        b.send (R"({"type":"previewPlay"})");
        b.send ({ { "type", "previewShot" }, { "base64", goodWav } });
        b.block();
        // The shot's position after one block, to compare with after a forged shot that should be
        // refused.
        const double shotBefore = b.processor->getShotPositionSeconds();

        EXPECT_NO_THROW (b.send ({ { "type", "previewBuffer" }, { "base64", text } }));
        EXPECT_NO_THROW (b.send ({ { "type", "previewShot" }, { "base64", text } }));
        // A forged file counts as accepted when it really holds at least one frame. An accepted
        // shot restarts at 0, and a refused one leaves the old position.
        const bool accepted = forged.framesPresent > 0;
        EXPECT_EQ (b.processor->getShotPositionSeconds(), accepted ? 0.0 : shotBefore);
        // The new shot sounds at once; a new loop takes over from the one that plays over a
        // short cross-fade, after which nothing of the old loop is left (the two frames of the
        // new shot have ended, the old shot of 0.1 s still sounds).
        const auto out = b.block (1024);
        EXPECT_EQ (out.getSample (0, 0), accepted ? 0.5f + 0.25f : 0.25f + 0.25f);
        if (accepted)
            EXPECT_NE (out.getSample (0, 1000), 0.25f);
        else
            EXPECT_EQ (out.getSample (0, 1000), 0.25f + 0.25f);

        // The source is stored as the bytes it is, whole or in chunks; only the page reads it.
        EXPECT_NO_THROW (b.send ({ { "type", "sourceAudio" }, { "name", "forged.wav" }, { "wavBase64", text } }));
        // The source is compared byte for byte with the forged bytes, so nothing was read or
        // altered on the way.
        EXPECT_TRUE (b.processor->getRestoreSnapshot().srcWav == juce::MemoryBlock (forged.bytes.data(), forged.bytes.size()));
        // half is the largest multiple of 4 not above half the text length, so both chunks split
        // on whole base64 groups. A length of 22 gives 22 / 8 * 4 = 8.
        const int half = text.length() / 8 * 4;
        EXPECT_NO_THROW ({
            b.send (R"({"type":"sourceAudioBegin","id":"x1","name":"chunked.wav"})");
            b.send ({ { "type", "sourceAudioChunk" }, { "id", "x1" }, { "data", text.substring (0, half) } });
            b.send ({ { "type", "sourceAudioChunk" }, { "id", "x1" }, { "data", text.substring (half) } });
            b.send (R"({"type":"sourceAudioEnd","id":"x1"})");
        });
        EXPECT_EQ (b.processor->getRestoreSnapshot().srcName, "chunked.wav");
        EXPECT_TRUE (b.processor->getRestoreSnapshot().srcWav == juce::MemoryBlock (forged.bytes.data(), forged.bytes.size()));

        // A kit pad (one the default kit leaves empty) takes the file only when it holds frames
        // (more than one to sound).
        EXPECT_NO_THROW (b.send ({ { "type", "kitSample" }, { "base64", text }, { "note", 60 } }));
        // A pad needs more than one frame to count as loaded, one more than a shot needs to be
        // accepted.
        EXPECT_EQ (b.processor->isKitSlotLoaded (60), forged.framesPresent > 1);
        // No forged input produces a refusal or any other event, across all five message types.
        EXPECT_TRUE (b.sink.events.empty());
    }
}

TEST (Dispatch, AHandlerThatFailsLetsNothingOutAndKeepsWhatWasThere)
{
    struct Case { const char* what; Decoder decoder; };
    // Three decoders that throw a bad_alloc, another std::exception, and a plain int.
    const Case cases[] = {
        { "out of memory", [] (const juce::String&, juce::AudioBuffer<float>&, double&) -> bool { throw std::bad_alloc(); } },
        { "any other exception", [] (const juce::String&, juce::AudioBuffer<float>&, double&) -> bool { throw std::runtime_error ("decoder failed"); } },
        { "not even an exception", [] (const juce::String&, juce::AudioBuffer<float>&, double&) -> bool { throw 42; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Bridge b ({}, {}, c.decoder);
        // The loop and a shot at 0.5 s are set directly on the processor, so the failing decoder
        // is never needed to set them up.
        b.processor->setLoopSource (juce::AudioBuffer<float> (1, 100), 44100.0, 0.0);
        b.processor->startShot (0.5);
        EXPECT_NO_THROW (b.send (R"({"type":"previewBuffer","base64":"wav:44100:10:1"})"));
        EXPECT_NO_THROW (b.send (R"({"type":"previewShot","base64":"wav:44100:10:1","fromSec":0})"));
        // The shot's position is unchanged and the loop still plays, so a throwing decoder
        // replaces nothing.
        EXPECT_EQ (b.processor->getShotPositionSeconds(), 0.5);
        EXPECT_TRUE (b.processor->isPreviewPlaying());

        // The throw did not stop the dispatcher: the next message is still handled.
        b.send (R"({"type":"startCapture"})"); // the next message is handled as ever
        EXPECT_TRUE (b.processor->isCapturing());
    }
}

//==============================================================================
TEST (KitMessages, SamplesClearingAndMidiReachTheKit)
{
    // loaded lists the notes expected to hold a sounding pad. All 128 notes are checked, so a pad
    // stored on the wrong note shows.
    struct Case { const char* what; std::vector<const char*> messages; std::vector<int> loaded; bool midiOn; float curve; };
    // Notes 0 and 127 load, while 128, -1 and a missing note load nothing. Velocity curves are
    // held to 0.25 to 4. A kitMidi with no velCurve sets the curve back to 1, and one with no "on"
    // turns MIDI on.
    const Case cases[] = {
        { "a pad", { R"({"type":"kitSample","base64":"wav:44100:100:1","note":36,"group":2})" }, { 36 }, true, 1.0f },
        { "notes at both ends", { R"({"type":"kitSample","base64":"wav:44100:100:1","note":0})",
                                  R"({"type":"kitSample","base64":"wav:44100:100:1","note":127})" }, { 0, 127 }, true, 1.0f },
        { "a note out of range", { R"({"type":"kitSample","base64":"wav:44100:100:1","note":128})",
                                   R"({"type":"kitSample","base64":"wav:44100:100:1","note":-1})",
                                   R"({"type":"kitSample","base64":"wav:44100:100:1"})" }, {}, true, 1.0f },
        { "a WAV that does not decode keeps the pad", { R"({"type":"kitSample","base64":"wav:44100:100:1","note":38})",
                                                        R"({"type":"kitSample","base64":"garbage","note":38})" }, { 38 }, true, 1.0f },
        { "a one-sample WAV fills the slot but does not sound", { R"({"type":"kitSample","base64":"wav:44100:1:1","note":40})" }, {}, true, 1.0f },
        { "clearing empties every pad", { R"({"type":"kitSample","base64":"wav:44100:100:1","note":36})",
                                          R"({"type":"kitSample","base64":"wav:44100:100:1","note":38})", R"({"type":"kitClear"})" }, {}, true, 1.0f },
        { "MIDI off with a steep curve", { R"({"type":"kitMidi","on":false,"velCurve":2.5})" }, {}, false, 2.5f },
        { "curves are clamped", { R"({"type":"kitMidi","on":true,"velCurve":100})" }, {}, true, 4.0f },
        { "and at the low end", { R"({"type":"kitMidi","velCurve":0.01})" }, {}, true, 0.25f },
        { "a missing curve is 1", { R"({"type":"kitMidi","velCurve":3})", R"({"type":"kitMidi","on":false})" }, {}, false, 1.0f },
    };
    for (const auto& c : cases)
    {
        Bridge b;
        // From an empty kit, not the one a new processor sounds: what the messages load is all there is.
        b.processor->clearKit();
        for (const auto* m : c.messages)
            b.send (m);
        for (int note = 0; note < 128; ++note)
        {
            const bool expected = std::find (c.loaded.begin(), c.loaded.end(), note) != c.loaded.end();
            EXPECT_EQ (b.processor->isKitSlotLoaded (note), expected) << c.what << ", note " << note;
        }
        EXPECT_EQ (b.processor->isKitMidiOn(), c.midiOn) << c.what;
        EXPECT_FLOAT_EQ (b.processor->getVelocityCurve(), c.curve) << c.what;
        EXPECT_TRUE (b.sink.events.empty()) << c.what;
    }
}

TEST (KitMessages, APadTheProcessorHoldsPlaysByItsNoteAsTheOneShot)
{
    struct Case
    {
        const char* what;
        const char* shot;
        bool plays;
        // Each case's shot message is sent after the pad on note 38, holding 0.8, is loaded and a
        // 0.25 shot is already sounding.
        float first;   // the first sample of the block after the shot, where it plays
    };
    // The pad on note 38 holds 0.8; a shot already sounds at 0.25 before each message.
    const Case cases[] = {
        { "at the velocity's gain", R"({"type":"previewShot","note":38,"gain":0.5,"fromSec":0})", true, 0.4f },
        { "without a gain, at the pad's own level", R"({"type":"previewShot","note":38})", true, 0.8f },
        { "a gain a little above 1, a pad loaded a little quiet", R"({"type":"previewShot","note":38,"gain":1.02})", true, 0.816f },
        { "a gain above 2 is held to 2", R"({"type":"previewShot","note":38,"gain":3})", true, 1.6f },
        { "a gain below 0 is held to 0", R"({"type":"previewShot","note":38,"gain":-2})", true, 0.0f },
        { "a gain that is no finite number is 1", R"({"type":"previewShot","note":38,"gain":1e999})", true, 0.8f },
        { "a gain in text follows the text", R"({"type":"previewShot","note":38,"gain":"0.25"})", true, 0.2f },
        { "a WAV file given with it wins", R"({"type":"previewShot","note":38,"gain":0.5,"base64":"wav:44100:1000:0.125"})", true, 0.125f },
        { "a note that holds no pad leaves the shot that sounds", R"({"type":"previewShot","note":40,"gain":0.5})", false, 0.25f },
        { "a note out of range leaves it too", R"({"type":"previewShot","note":128,"gain":0.5})", false, 0.25f },
        { "as does a shot with neither a file nor a note", R"({"type":"previewShot","gain":0.5})", false, 0.25f },
    };
    // A note names a pad to play as the shot at pad level times gain. Gain is held to 0 to 2, text
    // is parsed, and a missing or non-finite value counts as 1: 0.8 × 0.5 = 0.4, 0.8 × 1.02 =
    // 0.816 and 0.8 × 2 = 1.6. A WAV in the same message wins over the note. An empty note, an
    // out-of-range note or no note leaves the running 0.25 shot.
    for (const auto& c : cases)
    {
        Bridge b;
        b.processor->clearKit();
        b.send (R"({"type":"kitSample","base64":"wav:44100:1000:0.8","note":38})");
        b.send (R"({"type":"previewShot","base64":"wav:44100:100000:0.25","fromSec":0})");
        b.block();
        const double before = b.processor->getShotPositionSeconds();
        b.send (c.shot);
        // A started shot restarts at position 0, so a zero position marks that one began. The
        // message logs the position beforehand.
        EXPECT_EQ (b.processor->getShotPositionSeconds() == 0.0, c.plays) << c.what << ", before " << before;
        EXPECT_FLOAT_EQ (b.block().getSample (0, 0), c.first) << c.what;
        // The pad itself is left as it was, for the notes that play it.
        ASSERT_TRUE (b.processor->isKitSlotLoaded (38)) << c.what;
        EXPECT_TRUE (b.sink.events.empty()) << c.what;
    }
}

TEST (KitMessages, APadShotStartsWhereItIsToldAndTheNextPadShotReplacesIt)
{
    Bridge b;
    b.processor->clearKit();
    // Two one-second pads, 0.5 on note 36 and 1.0 on note 42, at 44100 Hz.
    b.send (R"({"type":"kitSample","base64":"wav:44100:44100:0.5","note":36})");
    b.send (R"({"type":"kitSample","base64":"wav:44100:44100:1","note":42})");
    b.send (R"({"type":"previewShot","note":36,"gain":1,"fromSec":0.25})");
    // fromSec 0.25 starts the pad a quarter second in.
    EXPECT_EQ (b.processor->getShotPositionSeconds(), 0.25);
    // Channel 1 is checked to show the mono pad reaches the right channel too.
    EXPECT_FLOAT_EQ (b.block().getSample (1, 0), 0.5f);
    // The second pad shot replaces the first. Its negative fromSec starts it at 0, and its sample
    // is 1.0 × 0.5 = 0.5.
    b.send (R"({"type":"previewShot","note":42,"gain":0.5,"fromSec":-1})");
    EXPECT_EQ (b.processor->getShotPositionSeconds(), 0.0);
    EXPECT_FLOAT_EQ (b.block().getSample (0, 0), 0.5f);
    b.send (R"({"type":"previewStop"})");
    EXPECT_FALSE (b.processor->isPreviewPlaying());
}

TEST (ServiceMessages, StretchesPicksAndReadsGoToTheirServicesAsSent)
{
    // Arguments pass as sent: a numeric reqId arrives as text, a text ratio as a number, and
    // missing fields as empty strings or 0. A pickSamples mode other than "folder" or "audio", or
    // none at all, becomes "files".
    const struct { const char* message; const char* call; } cases[] = {
        { R"({"type":"stretchAudio","reqId":"r1","base64":"wav:44100:10:1","ratio":1.5})", "stretch(r1,wav:44100:10:1,1.5)" },
        { R"({"type":"stretchAudio","reqId":7,"base64":"x","ratio":"2"})", "stretch(7,x,2)" },
        { R"({"type":"stretchAudio"})", "stretch(,,0)" },
        { R"({"type":"pickSamples","mode":"folder"})", "pickSamples(folder)" },
        { R"({"type":"pickSamples","mode":"audio"})", "pickSamples(audio)" },
        { R"({"type":"pickSamples","mode":"everything"})", "pickSamples(files)" },
        { R"({"type":"pickSamples"})", "pickSamples(files)" },
        { R"({"type":"readSample","id":"s1","path":"/home/ann/kick.wav"})", "readSample(s1,/home/ann/kick.wav)" },
        { R"({"type":"readSample"})", "readSample(,)" },
    };
    for (const auto& c : cases)
    {
        Bridge b;
        b.send (c.message);
        EXPECT_EQ (b.calls, juce::StringArray { c.call }) << c.message;
        EXPECT_TRUE (b.sink.events.empty()) << c.message;
    }
}

TEST (ServiceMessages, AStretchWithoutItsServiceIsRefusedNotLeftWaiting)
{
    Bridge b;
    // A dispatcher built with empty services, so no stretch service exists.
    MessageDispatcher dispatcher (*b.processor, b.sink, {});
    dispatcher.handleNativeMessage (juce::JSON::parse (R"({"type":"stretchAudio","reqId":"r9","base64":"x","ratio":1.5})"));
    // The request is answered at once with its reqId and the error "bad request", so the page is
    // not left waiting.
    ASSERT_EQ (b.sink.ids(), juce::StringArray { "tgStretchResult" });
    EXPECT_EQ (json (b.sink.events[0].payload), json (R"({"reqId":"r9","error":"bad request"})"));
}

TEST (ServiceMessages, TheRealStretchServiceAnswersThroughTheDispatcher)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Bridge b;
    juce::StringArray answers;
    // The last constructor argument calls whatever function it is given immediately, so any answer
    // arrives before request returns.
    StretchService stretcher ([&] (const StretchAnswer& a) { answers.add (a.reqId + (a.refused ? ":refused" : ":" + juce::String (a.base64.length()))); },
                              {}, 1, [] (std::function<void()> call) { call(); });
    MessageDispatcher::Services services;
    services.stretch = [&] (const juce::String& id, const juce::String& text, double ratio) { return stretcher.request (id, text, ratio); };
    MessageDispatcher dispatcher (*b.processor, b.sink, services);

    dispatcher.handleNativeMessage (juce::JSON::parse (R"({"type":"stretchAudio","reqId":"bad","base64":"not a wav","ratio":1.5})"));
    // Text that is not a WAV is refused by the real service, and its answer is seen straight after
    // the message.
    EXPECT_EQ (answers, juce::StringArray { "bad:refused" }) << "refused at once";
}

//==============================================================================
TEST (ExportMessages, AnAbsurdExportEmptiesTheSlotInsteadOfBeingKept)
{
    MessageDispatcher::Limits limits;
    // maxFileBytes is 6, so six bytes are kept and seven empty the slot.
    limits.maxFileBytes = 6;
    Bridge b (limits);
    b.send ({ { "type", "exportState" }, { "filename", "ok.mid" }, { "base64", base64Of ("123456") } });
    EXPECT_EQ (b.dispatcher->getExportSlot().filename, "ok.mid");
    b.send ({ { "type", "exportState" }, { "filename", "big.mid" }, { "base64", base64Of ("1234567") } });
    // An oversized export clears both fields, so the old bytes can never be saved under the new
    // name.
    EXPECT_EQ (b.dispatcher->getExportSlot().filename, "") << "never the old export under the new name";
    EXPECT_EQ (b.dispatcher->getExportSlot().base64, "");
    EXPECT_EQ (b.exportChanges, 2);
}

TEST (ExportMessages, SaveExportFillsTheSlotAndOpensTheSaveOrSaysWhyNot)
{
    const auto bytes = base64Of ("MThd");
    struct Case { const char* what; std::vector<juce::var> messages; const char* savedName; const char* answer; };
    // Builds a message var field by field, the same way Bridge::send does.
    auto message = [] (std::initializer_list<std::pair<const char*, juce::var>> fields)
    {
        auto* o = new juce::DynamicObject();
        for (const auto& [k, v] : fields)
            o->setProperty (k, v);
        return juce::var (o);
    };
    // saveExport takes filename and base64 from the message where given and from the slot
    // otherwise. It stores them in the slot and calls saveGroove. With nothing to save it answers
    // tgSaved with ok false and an empty path, naming "groove.mid" or the given name made legal,
    // so "d:e.mid" becomes "de.mid".
    const Case cases[] = {
        { "both fields", { message ({ { "type", "saveExport" }, { "filename", "a.mid" }, { "base64", bytes } }) }, "a.mid", nullptr },
        { "no fields reuse the slot", { message ({ { "type", "exportState" }, { "filename", "b.mid" }, { "base64", bytes } }),
                                        message ({ { "type", "saveExport" } }) }, "b.mid", nullptr },
        { "a new name for the slot's export", { message ({ { "type", "exportState" }, { "filename", "b.mid" }, { "base64", bytes } }),
                                                message ({ { "type", "saveExport" }, { "filename", "c.mid" } }) }, "c.mid", nullptr },
        { "nothing to save", { message ({ { "type", "saveExport" } }) }, nullptr, R"({"ok":false,"filename":"groove.mid","path":""})" },
        { "an emptied export", { message ({ { "type", "exportState" }, { "filename", "b.mid" }, { "base64", bytes } }),
                                 message ({ { "type", "saveExport" }, { "filename", "d:e.mid" }, { "base64", "" } }) },
          nullptr, R"({"ok":false,"filename":"de.mid","path":""})" },
    };
    for (const auto& c : cases)
    {
        Bridge b;
        for (const auto& m : c.messages)
            b.dispatcher->handleNativeMessage (m);
        if (c.savedName != nullptr)
        {
            ASSERT_EQ (b.grooveSaves.size(), 1u) << c.what;
            EXPECT_EQ (b.grooveSaves[0].filename, c.savedName) << c.what;
            EXPECT_EQ (b.grooveSaves[0].base64, bytes) << c.what;
            EXPECT_EQ (b.dispatcher->getExportSlot().filename, c.savedName) << c.what;
            EXPECT_TRUE (b.sink.events.empty()) << c.what;
        }
        else
        {
            EXPECT_TRUE (b.grooveSaves.empty()) << c.what;
            ASSERT_EQ (b.sink.ids(), juce::StringArray { "tgSaved" }) << c.what;
            EXPECT_EQ (json (b.sink.events[0].payload), json (c.answer)) << c.what;
        }
    }
}

TEST (DownloadMessages, TwoDownloadsOfOneNameLandSideBySideInDownloads)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Downloads points into a temporary folder and the dialog starts at its root, so the test
    // writes only there.
    TempFolder t { "tg-downloads" };
    const auto downloads = t.folder ("Downloads");
    FakeDialogs dialogs;
    FileChooserSlot chooser { dialogs.launcher() };
    Bridge b;
    ExportSaves::Places places;
    places.downloads = [downloads] { return std::vector<juce::File> { downloads }; };
    places.dialogStart = [&] { return t.root; };
    // ExportSaves serves as the download service, so real files are written.
    ExportSaves saves (chooser, b.sink, places);
    MessageDispatcher::Services services;
    services.saveDownload = [&] (const juce::String& name, const juce::MemoryBlock& bytes) { saves.saveDownload (name, bytes); };
    MessageDispatcher dispatcher (*b.processor, b.sink, services);

    // Two downloads of the same name, each with different content, sent one after the other.
    for (const char* text : { "first file", "second file" })
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("type", "downloadFree");
        o->setProperty ("filename", "remap.mid");
        o->setProperty ("base64", base64Of (text));
        dispatcher.handleNativeMessage (juce::var (o));
    }
    // Written off the message thread, one after the other in the order asked.
    ASSERT_TRUE (pumpUntil ([&] { return b.sink.events.size() >= 2; }, 15000));
    ASSERT_EQ (b.sink.ids(), (juce::StringArray { "tgSaved", "tgSaved" }));
    // The second file of the same name gets "2" before its extension and does not overwrite the
    // first.
    const juce::File first = downloads.getChildFile ("remap.mid"), second = downloads.getChildFile ("remap2.mid");
    EXPECT_EQ (json (b.sink.events[0].payload), json (bridge::makeSaved (true, "remap.mid", first.getFullPathName())));
    EXPECT_EQ (json (b.sink.events[1].payload), json (bridge::makeSaved (true, "remap2.mid", second.getFullPathName())));
    EXPECT_EQ (first.loadFileAsString(), "first file");
    EXPECT_EQ (second.loadFileAsString(), "second file");
    // Downloads go straight to the folder; no file dialog is launched.
    EXPECT_TRUE (dialogs.launched.empty());
}

TEST (DownloadMessages, APayloadThatCannotBeSavedIsAnsweredNotSaved)
{
    MessageDispatcher::Limits limits;
    limits.maxFileBytes = 8;
    // maxFileBytes is 8, so eight bytes are saved and nine are refused. Bad or cut base64 and
    // empty bytes are answered with ok false. With no name the default "remap.mid" is used, a name
    // of dots falls back to it, and "a?.mid" is answered as "a.mid".
    const struct { const char* what; juce::String message; const char* call; const char* answer; } cases[] = {
        { "a whole file", R"({"type":"downloadFree","filename":"r.mid","base64":")" + base64Of ("12345678") + "\"}", "saveDownload(r.mid,12345678)", nullptr },
        { "no name: the default", R"({"type":"downloadFree","base64":")" + base64Of ("1") + "\"}", "saveDownload(remap.mid,1)", nullptr },
        { "one byte over the limit", R"({"type":"downloadFree","filename":"r.mid","base64":")" + base64Of ("123456789") + "\"}", nullptr,
          R"({"ok":false,"filename":"r.mid","path":""})" },
        { "not base64", R"({"type":"downloadFree","filename":"r.mid","base64":"TVR!ZA=="})", nullptr, R"({"ok":false,"filename":"r.mid","path":""})" },
        { "base64 cut off", R"({"type":"downloadFree","filename":"r.mid","base64":"TVRoZ"})", nullptr, R"({"ok":false,"filename":"r.mid","path":""})" },
        { "no bytes", R"({"type":"downloadFree","filename":"a?.mid","base64":""})", nullptr, R"({"ok":false,"filename":"a.mid","path":""})" },
        { "no payload and a name of dots", R"({"type":"downloadFree","filename":".."})", nullptr, R"({"ok":false,"filename":"remap.mid","path":""})" },
    };
    for (const auto& c : cases)
    {
        Bridge b (limits);
        b.send (c.message);
        // Either the service is called and the page hears nothing yet, or the service is not
        // called and tgSaved answers at once.
        if (c.call != nullptr)
        {
            EXPECT_EQ (b.calls, juce::StringArray { c.call }) << c.what;
            EXPECT_TRUE (b.sink.events.empty()) << c.what;
        }
        else
        {
            EXPECT_TRUE (b.calls.isEmpty()) << c.what;
            ASSERT_EQ (b.sink.ids(), juce::StringArray { "tgSaved" }) << c.what;
            EXPECT_EQ (json (b.sink.events[0].payload), json (c.answer)) << c.what;
        }
    }
}
