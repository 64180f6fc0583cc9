#include "editor/MessageDispatcher.h"
#include "editor/KitUpload.h"
#include "editor/LegalFileName.h"
#include "engine/FullScale.h"

#include <cmath>

namespace tg
{
MessageDispatcher::MessageDispatcher (ThimbleGrooveProcessor& p, BridgeEventSink& s, Services svc, Limits l)
    : processor (p), sink (s), services (std::move (svc)), limits (l), restoreSnapshot (p.getRestoreSnapshot())
{
}

double MessageDispatcher::now() const
{
    return services.nowMs ? services.nowMs() : juce::Time::getMillisecondCounterHiRes();
}

void MessageDispatcher::handleNativeMessage (const juce::var& message)
{
    // The host's message loop is on the other side of this call: nothing may get past it.
    try
    {
        if (const auto parsed = bridge::parseMessage (message))
            std::visit ([this] (const auto& m) { handle (m); }, *parsed);
    }
    catch (...)
    {
    }
}

void MessageDispatcher::handle (const bridge::ReadyMessage&)
{
    if (services.pushNativeState)
        services.pushNativeState();
    if (services.sendMidiDevices)
        services.sendMidiDevices();

    if (++readyCount > 1)
        restoreSnapshot = processor.getRestoreSnapshot();

    const auto& r = restoreSnapshot;
    // The page holds back its own start until it knows whether a project comes back.
    if (r.uiState.isNotEmpty() && (r.srcDemo || r.srcWav.getSize() > 0))
        sink.emit (bridge::restore, bridge::makeRestore (r.uiState, r.srcName, r.srcBpm, r.srcDemo));
    else
        sink.emit (bridge::noRestore, bridge::makeNoRestore());
}

void MessageDispatcher::handle (const bridge::UiStateMessage& m)
{
    // An edit state belongs to the source the page shows: it waits while that source arrives,
    // and is not kept beside a source the project did not take.
    if (upload.id.isNotEmpty())
    {
        heldUiState = m.json;
        return;
    }
    if (! sourceRefused)
        processor.setUiState (m.json);
}

namespace
{
/** How many bytes whole base64 text of this length and padding decodes to. */
std::size_t decodedSize (const juce::String& base64)
{
    const auto length = (std::size_t) base64.length();
    const std::size_t padding = base64.endsWith ("==") ? 2 : base64.endsWith ("=") ? 1 : 0;
    return length / 4 * 3 - juce::jmin (padding, length / 4 * 3);
}
} // namespace

void MessageDispatcher::handle (const bridge::SourceAudioMessage& m)
{
    juce::MemoryBlock wav;
    // A file that is too large or does not decode whole is refused: the project keeps its source
    // rather than a cut-off copy that would look complete.
    if (! m.demo && ! appendBase64 (m.wavBase64, wav, limits.maxSourceBytes))
    {
        refuseSource (m.name, decodedSize (m.wavBase64) > limits.maxSourceBytes ? bridge::errorTooLarge : bridge::errorUnreadable);
        return;
    }
    dropUpload(); // a whole source supersedes one still arriving in chunks
    processor.setSource (m.name, m.bpm, m.demo, std::move (wav));
    sourceRefused = false;
}

void MessageDispatcher::handle (const bridge::SourceAudioBeginMessage& m)
{
    dropUpload();
    upload.id = m.id;
    upload.name = m.name;
    upload.bpm = m.bpm;
    upload.lastActivityMs = now();
}

void MessageDispatcher::handle (const bridge::SourceAudioChunkMessage& m)
{
    if (upload.id.isEmpty() || m.id != upload.id)
        return;
    bool appended = false;
    try
    {
        appended = appendBase64 (m.data, upload.data, limits.maxSourceBytes);
    }
    catch (...)
    {
    }
    if (! appended)
    {
        // A gap or an oversize would make the stored file a lie.
        const bool tooLarge = upload.data.getSize() + decodedSize (m.data) > limits.maxSourceBytes;
        refuseSource (upload.name, tooLarge ? bridge::errorTooLarge : bridge::errorUnreadable);
        return;
    }
    upload.lastActivityMs = now();
}

void MessageDispatcher::handle (const bridge::SourceAudioEndMessage& m)
{
    if (upload.id.isEmpty() || m.id != upload.id)
        return;
    const auto edits = std::move (heldUiState);
    processor.setSource (upload.name, upload.bpm, false, std::move (upload.data));
    sourceRefused = false;
    if (edits.has_value())
        processor.setUiState (*edits);
    dropUpload();
}

void MessageDispatcher::dropUpload()
{
    upload.id.clear();
    heldUiState.reset();
    juce::MemoryBlock().swapWith (upload.data); // frees the bytes now, not at the next upload
}

void MessageDispatcher::refuseSource (const juce::String& name, const char* reason)
{
    dropUpload();
    sourceRefused = true;
    processor.setUiState ({});
    sink.emit (bridge::sourceRefused, bridge::makeSourceRefused (name, reason));
}

void MessageDispatcher::dropStalledUpload()
{
    if (upload.id.isNotEmpty() && now() - upload.lastActivityMs > limits.uploadIdleLimitMs)
        refuseSource (upload.name, bridge::errorIncomplete);
}

void MessageDispatcher::handle (const bridge::DownloadFreeMessage& m)
{
    juce::MemoryBlock bytes;
    // A cut-off or empty file would be saved as if it were the page's; the page hears it failed.
    if (! appendBase64 (m.base64, bytes, limits.maxFileBytes) || bytes.isEmpty() || ! services.saveDownload)
    {
        sink.emit (bridge::saved, bridge::makeSaved (false, legalFileName (m.filename, "remap.mid"), {}));
        return;
    }
    services.saveDownload (m.filename, bytes);
}

void MessageDispatcher::handle (const bridge::OpenExternalMessage& m)
{
    if (m.url.startsWith ("https://") && services.openUrl)
        services.openUrl (m.url);
}

void MessageDispatcher::handle (const bridge::PreviewBufferMessage& m)
{
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    if (! services.decodeWav || ! services.decodeWav (m.base64, buffer, rate))
        return;
    // The page's auditions are 16-bit files; anything louder is no audition of the page's.
    holdToFullScale (buffer);
    processor.setLoopSource (std::move (buffer), rate, m.loopEndSec);
}

void MessageDispatcher::handle (const bridge::PreviewShotMessage& m)
{
    // A pad the processor already holds: nothing to decode, so it sounds with the least delay.
    if (m.base64.isEmpty() && m.note >= 0)
    {
        processor.startPadShot (m.note, (float) m.gain, juce::jmax (0.0, m.fromSec));
        return;
    }
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    if (! services.decodeWav || ! services.decodeWav (m.base64, buffer, rate))
        return;
    holdToFullScale (buffer);
    processor.setShotSource (std::move (buffer), rate);
    processor.startShot (juce::jmax (0.0, m.fromSec));
}

void MessageDispatcher::handle (const bridge::KitSampleMessage& m)
{
    loadKitSample (processor, m.base64, m.note, m.group, services.decodeWav);
}

void MessageDispatcher::handle (const bridge::KitClearMessage&) { processor.clearKit(); }
void MessageDispatcher::handle (const bridge::KitMidiMessage& m) { processor.setKitMidi (m.on, m.velCurve); }

void MessageDispatcher::handle (const bridge::PreviewPlayMessage& m)
{
    processor.startLoop (juce::jmax (0.0, m.offsetSec));
}

void MessageDispatcher::handle (const bridge::PreviewArmMessage& m)
{
    processor.armLoop (m.offsetSec);
}

void MessageDispatcher::handle (const bridge::PreviewStopMessage&) { processor.stopPreview(); }
void MessageDispatcher::handle (const bridge::StartCaptureMessage&) { processor.startCapture(); }
void MessageDispatcher::handle (const bridge::StopCaptureMessage&) { processor.stopCapture(); }

void MessageDispatcher::handle (const bridge::StretchAudioMessage& m)
{
    if (! services.stretch)
    {
        sink.emit (bridge::stretchResult, bridge::makeStretchError (m.reqId, bridge::errorBadRequest));
        return;
    }
    services.stretch (m.reqId, m.base64, m.ratio);
}

void MessageDispatcher::handle (const bridge::PickSamplesMessage& m)
{
    if (services.pickSamples)
        services.pickSamples (m.mode);
}

void MessageDispatcher::handle (const bridge::ReadSampleMessage& m)
{
    if (services.readSample)
        services.readSample (m.id, m.path);
}

void MessageDispatcher::setExport (const juce::String& filename, const juce::String& base64)
{
    // Checked by length: the text is decoded only when the export is dragged or saved.
    const bool fits = base64.getNumBytesAsUTF8() <= base64Length (limits.maxFileBytes);
    exportSlot.filename = fits ? filename : juce::String();
    exportSlot.base64 = fits ? base64 : juce::String();
}

void MessageDispatcher::handle (const bridge::ExportStateMessage& m)
{
    setExport (m.filename, m.base64);
    if (services.exportChanged)
        services.exportChanged();
}

void MessageDispatcher::handle (const bridge::SaveExportMessage& m)
{
    if (m.filename.has_value() || m.base64.has_value())
    {
        setExport (m.filename.value_or (exportSlot.filename), m.base64.value_or (exportSlot.base64));
        if (services.exportChanged)
            services.exportChanged(); // the bar offers what the save writes
    }

    if (! exportSlot.holdsExport() || ! services.saveGroove)
    {
        sink.emit (bridge::saved, bridge::makeSaved (false, legalFileName (exportSlot.filename, defaultExportName), {}));
        return;
    }
    services.saveGroove (exportSlot);
}
} // namespace tg
