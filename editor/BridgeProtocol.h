#pragma once

#include <juce_core/juce_core.h>
#include <optional>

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
// Messages from the page, with the values that stand in for missing fields.

struct UiStateMessage         { juce::String json; };
struct SourceAudioMessage     { bool demo = false; juce::String name; double bpm = 0.0; juce::String wavBase64; };
struct SourceAudioBeginMessage{ juce::String id, name; double bpm = 0.0; };
struct SourceAudioChunkMessage{ juce::String id, data; };
struct SourceAudioEndMessage  { juce::String id; };
struct DownloadFreeMessage    { juce::String filename { "remap.mid" }; juce::String base64; };
struct OpenExternalMessage    { juce::String url; };
struct PreviewBufferMessage   { juce::String base64; double loopEndSec = 0.0; };
struct PreviewShotMessage     { juce::String base64; double fromSec = 0.0; };
struct KitSampleMessage       { juce::String base64; int note = -1; int group = 0; };
struct KitMidiMessage         { bool on = true; double velCurve = 1.0; };
struct PreviewPlayMessage     { double offsetSec = 0.0; };
struct PreviewArmMessage      { double offsetSec = 0.0; };
struct StretchAudioMessage    { juce::String reqId, base64; double ratio = 0.0; };
struct PickSamplesMessage     { juce::String mode { "files" }; };   // "audio", "files" or "folder"
struct ReadSampleMessage      { juce::String id, path; };
struct ExportStateMessage     { juce::String filename, base64; };
/** Missing fields keep the export slot's current values. */
struct SaveExportMessage      { std::optional<juce::String> filename, base64; };

UiStateMessage parseUiState (const juce::var&);
SourceAudioMessage parseSourceAudio (const juce::var&);   // wavBase64 is read only when demo is false
SourceAudioBeginMessage parseSourceAudioBegin (const juce::var&);
SourceAudioChunkMessage parseSourceAudioChunk (const juce::var&);
SourceAudioEndMessage parseSourceAudioEnd (const juce::var&);
DownloadFreeMessage parseDownloadFree (const juce::var&);
OpenExternalMessage parseOpenExternal (const juce::var&);
PreviewBufferMessage parsePreviewBuffer (const juce::var&);
PreviewShotMessage parsePreviewShot (const juce::var&);
KitSampleMessage parseKitSample (const juce::var&);
KitMidiMessage parseKitMidi (const juce::var&);
PreviewPlayMessage parsePreviewPlay (const juce::var&);
PreviewArmMessage parsePreviewArm (const juce::var&);
StretchAudioMessage parseStretchAudio (const juce::var&);
PickSamplesMessage parsePickSamples (const juce::var&);     // any other mode counts as "files"
ReadSampleMessage parseReadSample (const juce::var&);
ExportStateMessage parseExportState (const juce::var&);
SaveExportMessage parseSaveExport (const juce::var&);

//==============================================================================
// Events to the page, their properties set in the order the page reads them.

/** Standalone: the enabled inputs' names. Plug-ins: an empty list followed by host = true. */
juce::var makeMidiDevices (const juce::StringArray& names, bool fromHost);
juce::var makeMidiIn (int note, int velocity, bool played);
juce::var makeSaved (bool ok, const juce::String& filename, const juce::String& path);
juce::var makeStretchAudio (const juce::String& reqId, const juce::String& base64);
juce::var makeStretchError (const juce::String& reqId, const juce::String& error);
juce::var makeRestore (const juce::String& uiState, const juce::String& name, double bpm, bool demo);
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
} // namespace bridge
} // namespace tg
