#pragma once

#include <juce_core/juce_core.h>
#include <optional>
#include <variant>

namespace tg
{
/** Where the editor's events to the page go: the web view while it is visible. Message thread. */
struct BridgeEventSink
{
    virtual ~BridgeEventSink() = default;
    virtual void emit (const juce::Identifier& eventId, const juce::var& payload) = 0;
};

namespace bridge
{
// Event ids. The page sends everything as one event; the native side answers with the tg* events.
inline const juce::Identifier toNative { "tgToNative" };
inline const juce::Identifier fromNative { "tgFromNative" };
inline const juce::Identifier midiIn { "tgMidiIn" };
inline const juce::Identifier midiDevices { "tgMidiDevices" };
inline const juce::Identifier saved { "tgSaved" };
inline const juce::Identifier sampleData { "tgSampleData" };
inline const juce::Identifier samplesPicked { "tgSamplesPicked" };
inline const juce::Identifier stretchResult { "tgStretchResult" };
inline const juce::Identifier restore { "tgRestore" };
/** The answer to `ready` when there is nothing to restore: the page may then start afresh. */
inline const juce::Identifier noRestore { "tgNoRestore" };
/** A source the project could not keep; the edits the page makes on it are not kept either. */
inline const juce::Identifier sourceRefused { "tgSourceRefused" };
/** Files from another program are being dragged over the editor (over = true), or no longer are. */
inline const juce::Identifier fileDrag { "tgFileDrag" };

/** The product version the page shows and compares with the published one. */
inline constexpr const char* productVersion = "0.1.43";

/** Message types, in the order the dispatcher tests them; compared exactly and case-sensitively. */
inline constexpr const char* messageTypes[] = {
    "ready", "uiState", "sourceAudio", "sourceAudioBegin", "sourceAudioChunk", "sourceAudioEnd",
    "downloadFree", "openExternal", "previewBuffer", "previewShot", "kitSample", "kitClear", "kitMidi",
    "previewPlay", "previewArm", "previewStop", "stretchAudio", "pickSamples", "readSample",
    "startCapture", "stopCapture", "exportState", "saveExport"
};

//==============================================================================
// Field readers: a missing field, or one of a kind that cannot stand for the field's kind (an
// object, an array, binary data), takes the fallback. Numbers given as text and the like follow
// the framework's variant conversions; a number that is not finite takes the fallback.

/** The message's `type`; empty when the message is not an object or has no text type. */
juce::String messageType (const juce::var& message);
juce::String readText (const juce::var& message, const char* field, const juce::String& fallback = {});
double readNumber (const juce::var& message, const char* field, double fallback = 0.0);
/** Truncated toward zero; values beyond the 32-bit range saturate at its ends. */
int readInteger (const juce::var& message, const char* field, int fallback);
bool readBool (const juce::var& message, const char* field, bool fallback);
/** Present only when the field is there with a usable value. */
std::optional<juce::String> readOptionalText (const juce::var& message, const char* field);

//==============================================================================
// Messages from the page, with the values that stand in for missing fields. Each names its
// `type`; `Message` lists them in the order of `messageTypes`, which a check in the protocol's
// source holds together. A new message is a struct here, its field reader in the source, and
// its handler in the dispatcher.

struct ReadyMessage           { static constexpr const char* type = "ready"; };
struct UiStateMessage         { static constexpr const char* type = "uiState"; juce::String json; };
/** `wavBase64` is read only when `demo` is false. */
struct SourceAudioMessage     { static constexpr const char* type = "sourceAudio"; bool demo = false; juce::String name; double bpm = 0.0; juce::String wavBase64; };
struct SourceAudioBeginMessage{ static constexpr const char* type = "sourceAudioBegin"; juce::String id, name; double bpm = 0.0; };
struct SourceAudioChunkMessage{ static constexpr const char* type = "sourceAudioChunk"; juce::String id, data; };
struct SourceAudioEndMessage  { static constexpr const char* type = "sourceAudioEnd"; juce::String id; };
struct DownloadFreeMessage    { static constexpr const char* type = "downloadFree"; juce::String filename { "remap.mid" }; juce::String base64; };
struct OpenExternalMessage    { static constexpr const char* type = "openExternal"; juce::String url; };
struct PreviewBufferMessage   { static constexpr const char* type = "previewBuffer"; juce::String base64; double loopEndSec = 0.0; };
/** A one-shot: the WAV file in `base64`, or, when there is none, the kit's pad on `note` (as
    `kitSample` loaded it) multiplied by `gain` (0..2), so that a pad the processor holds needs
    no sample. */
struct PreviewShotMessage     { static constexpr const char* type = "previewShot"; juce::String base64; double fromSec = 0.0; int note = -1; double gain = 1.0; };
struct KitSampleMessage       { static constexpr const char* type = "kitSample"; juce::String base64; int note = -1; int group = 0; };
struct KitClearMessage        { static constexpr const char* type = "kitClear"; };
struct KitMidiMessage         { static constexpr const char* type = "kitMidi"; bool on = true; double velCurve = 1.0; };
struct PreviewPlayMessage     { static constexpr const char* type = "previewPlay"; double offsetSec = 0.0; };
struct PreviewArmMessage      { static constexpr const char* type = "previewArm"; double offsetSec = 0.0; };
struct PreviewStopMessage     { static constexpr const char* type = "previewStop"; };
struct StretchAudioMessage    { static constexpr const char* type = "stretchAudio"; juce::String reqId, base64; double ratio = 0.0; };
/** "audio", "files" or "folder"; any other mode counts as "files". */
struct PickSamplesMessage     { static constexpr const char* type = "pickSamples"; juce::String mode { "files" }; };
struct ReadSampleMessage      { static constexpr const char* type = "readSample"; juce::String id, path; };
struct StartCaptureMessage    { static constexpr const char* type = "startCapture"; };
struct StopCaptureMessage     { static constexpr const char* type = "stopCapture"; };
struct ExportStateMessage     { static constexpr const char* type = "exportState"; juce::String filename, base64; };
/** Missing fields keep the export slot's current values. */
struct SaveExportMessage      { static constexpr const char* type = "saveExport"; std::optional<juce::String> filename, base64; };

using Message = std::variant<ReadyMessage, UiStateMessage, SourceAudioMessage, SourceAudioBeginMessage,
                             SourceAudioChunkMessage, SourceAudioEndMessage, DownloadFreeMessage, OpenExternalMessage,
                             PreviewBufferMessage, PreviewShotMessage, KitSampleMessage, KitClearMessage, KitMidiMessage,
                             PreviewPlayMessage, PreviewArmMessage, PreviewStopMessage, StretchAudioMessage,
                             PickSamplesMessage, ReadSampleMessage, StartCaptureMessage, StopCaptureMessage,
                             ExportStateMessage, SaveExportMessage>;

/** The page's message as its typed struct, every field read with its default; nothing when the
    message is not an object or its `type` is no known name (compared exactly). */
std::optional<Message> parseMessage (const juce::var& message);

// Field readers, one per message that has fields; `parseMessage` picks the one of the type.
void readFields (const juce::var&, UiStateMessage&);
void readFields (const juce::var&, SourceAudioMessage&);
void readFields (const juce::var&, SourceAudioBeginMessage&);
void readFields (const juce::var&, SourceAudioChunkMessage&);
void readFields (const juce::var&, SourceAudioEndMessage&);
void readFields (const juce::var&, DownloadFreeMessage&);
void readFields (const juce::var&, OpenExternalMessage&);
void readFields (const juce::var&, PreviewBufferMessage&);
void readFields (const juce::var&, PreviewShotMessage&);
void readFields (const juce::var&, KitSampleMessage&);
void readFields (const juce::var&, KitMidiMessage&);
void readFields (const juce::var&, PreviewPlayMessage&);
void readFields (const juce::var&, PreviewArmMessage&);
void readFields (const juce::var&, StretchAudioMessage&);
void readFields (const juce::var&, PickSamplesMessage&);
void readFields (const juce::var&, ReadSampleMessage&);
void readFields (const juce::var&, ExportStateMessage&);
void readFields (const juce::var&, SaveExportMessage&);

/** One message's fields read from `message`, whatever its `type` says. */
template <typename Fields>
Fields parseFields (const juce::var& message)
{
    Fields fields;
    readFields (message, fields);
    return fields;
}

//==============================================================================
// Events to the page, their properties set in the order the page reads them.

/** Standalone: the enabled inputs' names. Plug-ins: an empty list followed by host = true. */
juce::var makeMidiDevices (const juce::StringArray& names, bool fromHost);
/** `loopPosSec`: where the loop audition stood when the note came (seconds of its source); left
    out when negative (no loop played) or not a number. */
juce::var makeMidiIn (int note, int velocity, bool played, double loopPosSec = -1.0);
/** `reason`, when not empty (one of the save texts below), follows as the last property. */
juce::var makeSaved (bool ok, const juce::String& filename, const juce::String& path, const juce::String& reason = {});
juce::var makeStretchAudio (const juce::String& reqId, const juce::String& base64);
juce::var makeStretchError (const juce::String& reqId, const juce::String& error);
juce::var makeRestore (const juce::String& uiState, const juce::String& name, double bpm, bool demo);
juce::var makeNoRestore();
/** `reason` is one of the error texts below. */
juce::var makeSourceRefused (const juce::String& name, const juce::String& reason);
juce::var makeFileDrag (bool over);
juce::var makeSampleFile (const juce::String& path, const juce::String& name, const juce::String& rel);
juce::var makeSampleFolder (const juce::String& path, const juce::String& name, const juce::Array<juce::var>& files);
juce::var makeSamplesPicked (const juce::Array<juce::var>& folders);
juce::var makeSampleData (const juce::String& id, const juce::String& base64);
juce::var makeSampleError (const juce::String& id, const juce::String& error);

/** Error texts of failed requests. */
inline constexpr const char* errorBadRequest = "bad request";
inline constexpr const char* errorNotFound = "not found";
inline constexpr const char* errorTooLarge = "too large";
inline constexpr const char* errorUnreadable = "unreadable";
/** An upload whose end never came. */
inline constexpr const char* errorIncomplete = "incomplete";
/** Why a save was refused: the chosen file is read-only, and stays as it was. */
inline constexpr const char* saveReadOnly = "read-only";
/** Why a save was refused: the chosen file may only be added to, and stays as it was. */
inline constexpr const char* saveAppendOnly = "append-only";
} // namespace bridge
} // namespace tg
