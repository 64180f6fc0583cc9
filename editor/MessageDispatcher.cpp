#include "editor/MessageDispatcher.h"

#include <cmath>
#include <cstring>

namespace tg
{
bool appendBase64 (const juce::String& text, juce::MemoryBlock& out, std::size_t maxTotalBytes)
{
    const auto utf8 = text.toRawUTF8();
    const std::size_t length = std::strlen (utf8);
    if (length % 4 != 0)
        return false;

    std::size_t padding = 0;
    if (length >= 4)
        padding = (utf8[length - 1] == '=' ? 1u : 0u) + (utf8[length - 2] == '=' ? 1u : 0u);
    const std::size_t decoded = length / 4 * 3 - padding;
    const std::size_t before = out.getSize();
    if (decoded > maxTotalBytes || before > maxTotalBytes - decoded)
        return false;

    bool ok = true;
    {
        juce::MemoryOutputStream stream (out, true);
        stream.preallocate (before + decoded);
        ok = juce::Base64::convertFromBase64 (stream, text) && stream.getDataSize() == before + decoded;
    }
    // "=" inside the text is accepted by the framework's reader; the exact size catches it.
    if (! ok || out.getSize() != before + decoded)
    {
        out.setSize (before);
        return false;
    }
    return true;
}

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
    if (! message.isObject())
        return;

    const auto type = bridge::messageType (message);

    // Later services (kit voices, saves, sample picks and reads, stretches) are not here yet;
    // their messages fall through with the unknown ones.
    if (type == "ready")                 handleReady();
    else if (type == "uiState")          handleUiState (message);
    else if (type == "sourceAudio")      handleSourceAudio (message);
    else if (type == "sourceAudioBegin") handleSourceAudioBegin (message);
    else if (type == "sourceAudioChunk") handleSourceAudioChunk (message);
    else if (type == "sourceAudioEnd")   handleSourceAudioEnd (message);
    else if (type == "openExternal")     handleOpenExternal (message);
    else if (type == "previewBuffer")    handlePreviewBuffer (message);
    else if (type == "previewShot")      handlePreviewShot (message);
    else if (type == "previewPlay")      handlePreviewPlay (message);
    else if (type == "previewArm")       handlePreviewArm (message);
    else if (type == "previewStop")      processor.stopPreview();
    else if (type == "startCapture")     processor.startCapture();
    else if (type == "stopCapture")      processor.stopCapture();
    else if (type == "exportState")      handleExportState (message);
}

void MessageDispatcher::handleReady()
{
    if (services.pushNativeState)
        services.pushNativeState();
    if (services.sendMidiDevices)
        services.sendMidiDevices();

    if (++readyCount > 1)
        restoreSnapshot = processor.getRestoreSnapshot();

    const auto& r = restoreSnapshot;
    if (r.uiState.isNotEmpty() && (r.srcDemo || r.srcWav.getSize() > 0))
        sink.emit (bridge::restore, bridge::makeRestore (r.uiState, r.srcName, r.srcBpm, r.srcDemo));
}

void MessageDispatcher::handleUiState (const juce::var& message)
{
    processor.setUiState (bridge::parseUiState (message).json);
}

void MessageDispatcher::handleSourceAudio (const juce::var& message)
{
    const auto m = bridge::parseSourceAudio (message);
    juce::MemoryBlock wav;
    // A file that is too large or does not decode whole is refused: the project keeps its source
    // rather than a cut-off copy that would look complete.
    if (! m.demo && ! appendBase64 (m.wavBase64, wav, limits.maxSourceBytes))
        return;
    processor.setSource (m.name, m.bpm, m.demo, std::move (wav));
}

void MessageDispatcher::handleSourceAudioBegin (const juce::var& message)
{
    const auto m = bridge::parseSourceAudioBegin (message);
    dropUpload();
    upload.id = m.id;
    upload.name = m.name;
    upload.bpm = m.bpm;
    upload.lastActivityMs = now();
}

void MessageDispatcher::handleSourceAudioChunk (const juce::var& message)
{
    const auto m = bridge::parseSourceAudioChunk (message);
    if (upload.id.isEmpty() || m.id != upload.id)
        return;
    if (! appendBase64 (m.data, upload.data, limits.maxSourceBytes))
    {
        dropUpload(); // a gap or an oversize would make the stored file a lie
        return;
    }
    upload.lastActivityMs = now();
}

void MessageDispatcher::handleSourceAudioEnd (const juce::var& message)
{
    const auto m = bridge::parseSourceAudioEnd (message);
    if (upload.id.isEmpty() || m.id != upload.id)
        return;
    processor.setSource (upload.name, upload.bpm, false, std::move (upload.data));
    dropUpload();
}

void MessageDispatcher::dropUpload()
{
    upload.id.clear();
    juce::MemoryBlock().swapWith (upload.data); // frees the bytes now, not at the next upload
}

void MessageDispatcher::dropStalledUpload()
{
    if (upload.id.isNotEmpty() && now() - upload.lastActivityMs > limits.uploadIdleLimitMs)
        dropUpload();
}

void MessageDispatcher::handleOpenExternal (const juce::var& message)
{
    const auto url = bridge::parseOpenExternal (message).url;
    if (url.startsWith ("https://") && services.openUrl)
        services.openUrl (url);
}

void MessageDispatcher::handlePreviewBuffer (const juce::var& message)
{
    const auto m = bridge::parsePreviewBuffer (message);
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    if (! services.decodeWav || ! services.decodeWav (m.base64, buffer, rate))
        return;
    processor.setLoopSource (std::move (buffer), rate, m.loopEndSec);
}

void MessageDispatcher::handlePreviewShot (const juce::var& message)
{
    const auto m = bridge::parsePreviewShot (message);
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    if (! services.decodeWav || ! services.decodeWav (m.base64, buffer, rate))
        return;
    processor.setShotSource (std::move (buffer), rate);
    processor.startShot (juce::jmax (0.0, m.fromSec));
}

void MessageDispatcher::handlePreviewPlay (const juce::var& message)
{
    processor.startLoop (juce::jmax (0.0, bridge::parsePreviewPlay (message).offsetSec));
}

void MessageDispatcher::handlePreviewArm (const juce::var& message)
{
    processor.armLoop (bridge::parsePreviewArm (message).offsetSec);
}

void MessageDispatcher::handleExportState (const juce::var& message)
{
    const auto m = bridge::parseExportState (message);
    exportSlot.filename = m.filename;
    exportSlot.base64 = m.base64;
    if (services.exportChanged)
        services.exportChanged();
}
} // namespace tg
