/*
 * Checks the bridge protocol between the editor and its page: the field readers (`readInteger`,
 * `readNumber`, `readBool`, `readText`) and `messageType`, `parseFields` filling each message
 * struct with defaults for absent or unusable fields, `parseMessage` choosing a variant
 * alternative from the exact "type" text, and the `make*` builders emitting event properties in a
 * fixed order. Every case parses JSON text through the local helper and streams its input into the
 * failure message, so a failing row names itself.
 */
#include <gtest/gtest.h>
#include <limits>
#include "support/RecordingSink.h"
#include "editor/BridgeProtocol.h"

using namespace tg;
using namespace tg::bridge;
using tg::test::propertyNames;

namespace
{
// Turns a raw string literal into a `juce::var`, so each case can be written as the JSON text the
// page would send.
juce::var parse (const char* json) { return juce::JSON::parse (juce::String (json)); }
} // namespace

TEST (BridgeFields, MissingOrUnusableFieldsTakeTheirDefaults)
{
    // The four inputs are an empty object, an object whose every field has the wrong kind (object,
    // array or null), a top-level array and a bare number; all must yield the same defaults.
    // Several of those defaults are not zero or empty: filename "remap.mid", note -1, on true,
    // velCurve 1.0 and mode "files".
    for (const char* message : { "{}", R"({"json":{},"name":[],"bpm":{},"demo":[1],"note":null,"url":[],"offsetSec":{}})", "[]", "7" })
    {
        const auto m = parse (message);
        EXPECT_EQ (parseFields<UiStateMessage> (m).json, "") << message;
        const auto src = parseFields<SourceAudioMessage> (m);
        EXPECT_FALSE (src.demo) << message;
        EXPECT_EQ (src.name, "") << message;
        EXPECT_EQ (src.bpm, 0.0) << message;
        EXPECT_EQ (parseFields<DownloadFreeMessage> (m).filename, "remap.mid") << message;
        EXPECT_EQ (parseFields<KitSampleMessage> (m).note, -1) << message;
        EXPECT_EQ (parseFields<KitSampleMessage> (m).group, 0) << message;
        EXPECT_TRUE (parseFields<KitMidiMessage> (m).on) << message;
        EXPECT_EQ (parseFields<KitMidiMessage> (m).velCurve, 1.0) << message;
        EXPECT_EQ (parseFields<PreviewPlayMessage> (m).offsetSec, 0.0) << message;
        EXPECT_EQ (parseFields<PreviewArmMessage> (m).offsetSec, 0.0) << message;
        EXPECT_EQ (parseFields<PreviewBufferMessage> (m).loopEndSec, 0.0) << message;
        EXPECT_EQ (parseFields<StretchAudioMessage> (m).ratio, 0.0) << message;
        EXPECT_EQ (parseFields<PickSamplesMessage> (m).mode, "files") << message;
        EXPECT_EQ (parseFields<OpenExternalMessage> (m).url, "") << message;
        // The save fields are optionals, so an absent filename or base64 stays distinct from an
        // empty one; the demo test further down checks that "" is kept as a present value.
        EXPECT_FALSE (parseFields<SaveExportMessage> (m).filename.has_value()) << message;
        EXPECT_FALSE (parseFields<SaveExportMessage> (m).base64.has_value()) << message;
    }
}

TEST (BridgeFields, KindsConvertTheWayTheFrameworkConvertsThem)
{
    // Each row traces one conversion: 36.9 truncates to 36 and -0.5 to 0; "87.5" as text reads as
    // 87.5; true reads as 1.0; 1e12 and -1e12 clamp to the int limits; 9007199254740993, beyond
    // exact double range, still clamps to max; 1e999 gives the 0.0 default; 42 and 1.5 become
    // text.
    struct Case { const char* json; int note; double bpm; bool demo; juce::String name; };
    const Case cases[] = {
        { R"({"note":36.9,"bpm":120,"demo":false,"name":"a"})", 36, 120.0, false, "a" },
        { R"({"note":-0.5,"bpm":"87.5","demo":1,"name":42})", 0, 87.5, true, "42" },
        { R"({"note":"38","bpm":true,"demo":"true","name":1.5})", 38, 1.0, true, "1.5" },
        { R"({"note":1e12,"bpm":1e999,"demo":0})", std::numeric_limits<int>::max(), 0.0, false, "" },
        { R"({"note":-1e12})", std::numeric_limits<int>::min(), 0.0, false, "" },
        { R"({"note":9007199254740993})", std::numeric_limits<int>::max(), 0.0, false, "" },
    };
    for (const auto& c : cases)
    {
        const auto m = parse (c.json);
        EXPECT_EQ (readInteger (m, "note", -1), c.note) << c.json;
        EXPECT_EQ (readNumber (m, "bpm", 0.0), c.bpm) << c.json;
        EXPECT_EQ (readBool (m, "demo", false), c.demo) << c.json;
        EXPECT_EQ (readText (m, "name"), c.name) << c.json;
    }
}

// `messageType` returns the string unchanged, keeping case, and returns "" for a number, an array,
// a non-object, or a key spelt "Type".
TEST (BridgeFields, TypeIsExactTextOnly)
{
    struct Case { const char* json; const char* type; };
    const Case cases[] = {
        { R"({"type":"ready"})", "ready" }, { R"({"type":"Ready"})", "Ready" }, { R"({"type":1})", "" },
        { R"({"type":["ready"]})", "" }, { R"(["ready"])", "" }, { "null", "" }, { R"({"Type":"ready"})", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (messageType (parse (c.json)), c.type) << c.json;
}

TEST (BridgeFields, SourceAudioOfADemoDoesNotReadItsAudio)
{
    // With demo true the audio field is not read, even when it is present; with demo false it is
    // passed through as is.
    EXPECT_EQ (parseFields<SourceAudioMessage> (parse (R"({"demo":true,"wavBase64":"UklGRg=="})")).wavBase64, "");
    EXPECT_EQ (parseFields<SourceAudioMessage> (parse (R"({"demo":false,"wavBase64":"UklGRg=="})")).wavBase64, "UklGRg==");
    EXPECT_EQ (parseFields<PickSamplesMessage> (parse (R"({"mode":"folder"})")).mode, "folder");
    EXPECT_EQ (parseFields<PickSamplesMessage> (parse (R"({"mode":"audio"})")).mode, "audio");
    // Mode keeps only the exact texts "folder" and "audio"; any other spelling, including a change
    // of case, falls back to "files".
    EXPECT_EQ (parseFields<PickSamplesMessage> (parse (R"({"mode":"Folder"})")).mode, "files");
    EXPECT_EQ (*parseFields<SaveExportMessage> (parse (R"({"filename":""})")).filename, "");
}

TEST (BridgeMessages, EveryListedTypeParsesToItsOwnStructAndNothingElseParses)
{
    // Relies on `messageTypes` listing names in the same order as the variant's alternatives: the
    // i-th name must parse to alternative i, whose static type string equals that name.
    for (std::size_t i = 0; i < std::size (messageTypes); ++i)
    {
        // The raw `DynamicObject` is handed to a `juce::var`, which holds it by reference count,
        // so no delete is needed.
        auto* object = new juce::DynamicObject();
        object->setProperty ("type", messageTypes[i]);
        const auto parsed = parseMessage (juce::var (object));
        ASSERT_TRUE (parsed.has_value()) << messageTypes[i];
        EXPECT_EQ (parsed->index(), i) << messageTypes[i];
        std::visit ([&] (const auto& m) { EXPECT_STREQ (std::decay_t<decltype (m)>::type, messageTypes[i]); }, *parsed);
    }
    // Rejected inputs: wrong case, a trailing space, empty text, a number, no type, an array, a
    // bare string, null and a wrongly cased key.
    for (const char* json : { R"({"type":"Ready"})", R"({"type":"ready "})", R"({"type":""})", R"({"type":1})", "{}",
                              R"(["ready"])", R"("ready")", "null", R"({"Type":"ready"})" })
        EXPECT_FALSE (parseMessage (parse (json)).has_value()) << json;
}

TEST (BridgeMessages, ParsedMessagesCarryTheirFields)
{
    const auto kit = parseMessage (parse (R"({"type":"kitSample","note":36.9,"group":1,"base64":"QQ=="})"));
    ASSERT_TRUE (kit && std::holds_alternative<KitSampleMessage> (*kit));
    EXPECT_EQ (std::get<KitSampleMessage> (*kit).note, 36);
    EXPECT_EQ (std::get<KitSampleMessage> (*kit).group, 1);
    EXPECT_EQ (std::get<KitSampleMessage> (*kit).base64, "QQ==");

    // A pad shot names a note and a gain but carries no audio; the next message carries audio only
    // and so keeps note -1 and gain 1.0.
    const auto pad = parseMessage (parse (R"({"type":"previewShot","note":38,"gain":0.62,"fromSec":0})"));
    ASSERT_TRUE (pad && std::holds_alternative<PreviewShotMessage> (*pad));
    EXPECT_EQ (std::get<PreviewShotMessage> (*pad).note, 38);
    EXPECT_DOUBLE_EQ (std::get<PreviewShotMessage> (*pad).gain, 0.62);
    EXPECT_TRUE (std::get<PreviewShotMessage> (*pad).base64.isEmpty());
    const auto wav = parseMessage (parse (R"({"type":"previewShot","base64":"QQ=="})"));
    ASSERT_TRUE (wav && std::holds_alternative<PreviewShotMessage> (*wav));
    EXPECT_EQ (std::get<PreviewShotMessage> (*wav).note, -1) << "a shot of a WAV file names no pad";
    EXPECT_EQ (std::get<PreviewShotMessage> (*wav).gain, 1.0);

    const auto save = parseMessage (parse (R"({"type":"saveExport","filename":"a.mid"})"));
    ASSERT_TRUE (save && std::holds_alternative<SaveExportMessage> (*save));
    EXPECT_EQ (std::get<SaveExportMessage> (*save).filename, juce::String ("a.mid"));
    EXPECT_FALSE (std::get<SaveExportMessage> (*save).base64.has_value());

    const auto pick = parseMessage (parse (R"({"type":"pickSamples"})"));
    ASSERT_TRUE (pick && std::holds_alternative<PickSamplesMessage> (*pick));
    EXPECT_EQ (std::get<PickSamplesMessage> (*pick).mode, "files");
}

TEST (BridgeEvents, PropertiesComeInTheOrderThePageReads)
{
    struct Case { const char* name; juce::var event; juce::StringArray order; };
    const Case cases[] = {
        { "plug-in MIDI devices", makeMidiDevices ({ "ignored" }, true), { "names", "host" } },
        { "standalone MIDI devices", makeMidiDevices ({ "Keys", "Pads" }, false), { "names" } },
        { "MIDI in", makeMidiIn (36, 100, true), { "note", "velocity", "played" } },
        { "MIDI in while the loop plays", makeMidiIn (36, 100, true, 1.25), { "note", "velocity", "played", "loopPosSec" } },
        { "MIDI in with a loop position that is no number", makeMidiIn (36, 100, true, std::numeric_limits<double>::quiet_NaN()), { "note", "velocity", "played" } },
        { "saved", makeSaved (true, "a.mid", "/home/u/Downloads/a.mid"), { "ok", "filename", "path" } },
        { "refused save", makeSaved (false, "a.mid", "/home/u/a.mid", saveReadOnly), { "ok", "filename", "path", "reason" } },
        { "stretch result", makeStretchAudio ("r1", "UklGRg=="), { "reqId", "base64" } },
        { "stretch refusal", makeStretchError ("", errorBadRequest), { "reqId", "error" } },
        { "restore", makeRestore ("{}", "Loop", 92.0, false), { "uiState", "name", "bpm", "demo" } },
        { "samples picked", makeSamplesPicked ({}), { "folders" } },
        { "sample folder", makeSampleFolder ("/s", "s", {}), { "path", "name", "files" } },
        { "sample file", makeSampleFile ("/s/k.wav", "k", "k.wav"), { "path", "name", "rel" } },
        { "sample data", makeSampleData ("s1", "UklGRg=="), { "id", "base64" } },
        { "sample error", makeSampleError ("s1", errorTooLarge), { "id", "error" } },
    };
    // `propertyNames` lists properties in insertion order, so this compares order and not just
    // membership: an optional property (loopPosSec, reason) appears only at the end, and a NaN
    // loop position is left out.
    for (const auto& c : cases)
        EXPECT_EQ (propertyNames (c.event), c.order) << c.name;

    // The plug-in form drops the names it is given and sends host true, while the standalone form
    // keeps names in their given order, with index 1 being "Pads".
    const auto plugin = makeMidiDevices ({ "ignored" }, true);
    EXPECT_EQ (plugin["names"].size(), 0);
    EXPECT_TRUE ((bool) plugin["host"]);
    EXPECT_EQ (makeMidiDevices ({ "Keys", "Pads" }, false)["names"][1].toString(), "Pads");
}

TEST (BridgeEvents, AFileDragOverTheEditorTravelsAsATrueOrFalseThePageReads)
{
    // The page takes only a JSON boolean: a 1 or "true" would leave its veil as it was.
    EXPECT_EQ (juce::JSON::toString (makeFileDrag (true), true), R"({"over": true})");
    EXPECT_EQ (juce::JSON::toString (makeFileDrag (false), true), R"({"over": false})");
    // Reparsing the serialised event must give a real JSON boolean, not a number or text.
    EXPECT_TRUE (parse (juce::JSON::toString (makeFileDrag (false), true).toRawUTF8())["over"].isBool());
}
