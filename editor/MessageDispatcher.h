#pragma once

#include "editor/Base64Bytes.h"
#include "editor/BridgeProtocol.h"
#include "editor/ExportSlot.h"
#include "editor/SharedLimits.h"
#include "engine/RestoreRecord.h"
#include "engine/ThimbleGrooveProcessor.h"

#include <functional>

namespace tg
{
/** Bounds on what the page may hand over. */
struct DispatcherLimits
{
    /** Audio files (one sourceAudio or a whole chunked upload) are refused beyond this. */
    std::size_t maxSourceBytes = (std::size_t) largestAudioFileBytes;
    /** Exports and downloads (decoded bytes): an export beyond it empties the slot, a download
        beyond it is answered as not saved. */
    std::size_t maxFileBytes = maxPageFileBytes;
    /** An upload that has not moved for this long is dropped and its memory freed. */
    double uploadIdleLimitMs = 30000.0;
};

/** What the dispatcher needs from the editor. Any member left empty is skipped. */
struct DispatcherServices
{
    std::function<void()> pushNativeState;       // sends "tgFromNative"
    std::function<void()> sendMidiDevices;       // sends "tgMidiDevices"
    /** Decodes a base64 WAV; false (outputs untouched) when it is not a readable WAV with samples. */
    std::function<bool (const juce::String&, juce::AudioBuffer<float>&, double&)> decodeWav;
    std::function<bool (const juce::String&)> openUrl;   // only ever given "https://" addresses
    std::function<void()> exportChanged;         // the drag bar shows whether an export exists
    std::function<void (const ExportSlot&)> saveGroove;   // the "Save groove" dialog; answers "tgSaved"
    /** Writes a decoded file (1 byte or more, within the limit) to Downloads; answers "tgSaved". */
    std::function<void (const juce::String& filename, const juce::MemoryBlock& bytes)> saveDownload;
    /** Starts an offline stretch that answers "tgStretchResult" later, or refuses it (and has
        answered by then): false. */
    std::function<bool (const juce::String& reqId, const juce::String& base64, double ratio)> stretch;
    std::function<void (const juce::String& mode)> pickSamples;                        // answers "tgSamplesPicked"
    std::function<void (const juce::String& id, const juce::String& path)> readSample; // answers "tgSampleData"
    std::function<double()> nowMs;               // defaults to the high-resolution counter
};

/** Handles every message the page sends ("tgToNative") on the message thread: parses it once into
    its typed struct (`bridge::parseMessage`), then runs that struct's handler, which calls the
    processor, keeps the editor's bridge state (restore snapshot, ready count, chunked upload,
    export slot) or answers through the event sink. Never blocks and never lets an exception out:
    malformed messages take their defaults or are ignored, and a handler that cannot finish (out
    of memory) leaves what it had not yet changed as it was. A message whose protocol defines an
    error answer gives that answer from its own handler, also when its service is missing. */
class MessageDispatcher
{
public:
    using Limits = DispatcherLimits;
    using Services = DispatcherServices;

    MessageDispatcher (ThimbleGrooveProcessor& processor, BridgeEventSink& sink, Services services, Limits limits = {});

    void handleNativeMessage (const juce::var& message);

    /** Drops an upload that has not moved for the idle limit, as a refused source; the status
        timer calls it every tick. */
    void dropStalledUpload();

    /** The processor's record as of editor creation, or of the last `ready` after the first. */
    const RestoreRecord& getRestoreSnapshot() const noexcept { return restoreSnapshot; }
    int getReadyCount() const noexcept { return readyCount; }
    const ExportSlot& getExportSlot() const noexcept { return exportSlot; }
    bool isUploadOpen() const noexcept { return upload.id.isNotEmpty(); }
    std::size_t getUploadedBytes() const noexcept { return upload.data.getSize(); }

private:
    struct PendingUpload
    {
        juce::String id, name;
        double bpm = 0.0;
        juce::MemoryBlock data;
        double lastActivityMs = 0.0;
    };

    void handle (const bridge::ReadyMessage&);
    void handle (const bridge::UiStateMessage&);
    void handle (const bridge::SourceAudioMessage&);
    void handle (const bridge::SourceAudioBeginMessage&);
    void handle (const bridge::SourceAudioChunkMessage&);
    void handle (const bridge::SourceAudioEndMessage&);
    void handle (const bridge::DownloadFreeMessage&);
    void handle (const bridge::OpenExternalMessage&);
    void handle (const bridge::PreviewBufferMessage&);
    void handle (const bridge::PreviewShotMessage&);
    void handle (const bridge::KitSampleMessage&);
    void handle (const bridge::KitClearMessage&);
    void handle (const bridge::KitMidiMessage&);
    void handle (const bridge::PreviewPlayMessage&);
    void handle (const bridge::PreviewArmMessage&);
    void handle (const bridge::PreviewStopMessage&);
    void handle (const bridge::StretchAudioMessage&);
    void handle (const bridge::PickSamplesMessage&);
    void handle (const bridge::ReadSampleMessage&);
    void handle (const bridge::StartCaptureMessage&);
    void handle (const bridge::StopCaptureMessage&);
    void handle (const bridge::ExportStateMessage&);
    void handle (const bridge::SaveExportMessage&);

    /** Keeps an export within the size limit; one beyond it leaves the slot empty. */
    void setExport (const juce::String& filename, const juce::String& base64);

    void dropUpload();
    /** The project keeps its old source but none of the edits the page makes on the new one,
        and the page hears why. */
    void refuseSource (const juce::String& name, const char* reason);
    double now() const;

    ThimbleGrooveProcessor& processor;
    BridgeEventSink& sink;
    Services services;
    Limits limits;

    RestoreRecord restoreSnapshot;
    int readyCount = 0;
    PendingUpload upload;
    /** The last edit state sent while an upload was open: it belongs to the source arriving. */
    std::optional<juce::String> heldUiState;
    /** The page's current source was refused: its edit states are not stored until one is taken. */
    bool sourceRefused = false;
    ExportSlot exportSlot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageDispatcher)
};
} // namespace tg
