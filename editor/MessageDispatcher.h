#pragma once

#include "editor/Base64Bytes.h"
#include "editor/BridgeProtocol.h"
#include "editor/ExportSlot.h"
#include "engine/RestoreRecord.h"
#include "engine/ThimbleGrooveProcessor.h"

#include <functional>

namespace tg
{
/** Bounds on what the page may hand over. */
struct DispatcherLimits
{
    /** Audio files (one sourceAudio or a whole chunked upload) are refused beyond this. */
    std::size_t maxSourceBytes = 250u * 1024u * 1024u;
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
    std::function<double()> nowMs;               // defaults to the high-resolution counter
};

/** Handles every message the page sends ("tgToNative") on the message thread: parses it once into
    its typed struct (`bridge::parseMessage`), then runs that struct's handler, which calls the
    processor, keeps the editor's bridge state (restore snapshot, ready count, chunked upload,
    export slot) or answers through the event sink. Never blocks and never lets an exception out:
    malformed messages take their defaults or are ignored, and a handler that cannot finish (out
    of memory) leaves what it had not yet changed as it was. A message whose protocol defines an
    error answer gives that answer from its own handler.

    Message types whose services do not exist yet are ignored like unknown ones. */
class MessageDispatcher
{
public:
    using Limits = DispatcherLimits;
    using Services = DispatcherServices;

    MessageDispatcher (ThimbleGrooveProcessor& processor, BridgeEventSink& sink, Services services, Limits limits = {});

    void handleNativeMessage (const juce::var& message);

    /** Drops an upload that has not moved for the idle limit; the status timer calls it every tick. */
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
    void handle (const bridge::OpenExternalMessage&);
    void handle (const bridge::PreviewBufferMessage&);
    void handle (const bridge::PreviewShotMessage&);
    void handle (const bridge::PreviewPlayMessage&);
    void handle (const bridge::PreviewArmMessage&);
    void handle (const bridge::PreviewStopMessage&);
    void handle (const bridge::StartCaptureMessage&);
    void handle (const bridge::StopCaptureMessage&);
    void handle (const bridge::ExportStateMessage&);

    /** Kit voices, saves, sample picks and reads and stretches are not served yet: no answer,
        rather than a pretended success. */
    template <typename NotServedYet>
    void handle (const NotServedYet&) {}

    void dropUpload();
    double now() const;

    ThimbleGrooveProcessor& processor;
    BridgeEventSink& sink;
    Services services;
    Limits limits;

    RestoreRecord restoreSnapshot;
    int readyCount = 0;
    PendingUpload upload;
    ExportSlot exportSlot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageDispatcher)
};
} // namespace tg
