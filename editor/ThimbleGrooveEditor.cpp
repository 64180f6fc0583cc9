/*
 * The plug-in's editor hosts the page in a pinned web view above the export drag bar, and wires
 * the page to the native services. Page events reach handleNativeMessage, which hands them to the
 * dispatcher; stretch answers, status and device reports go back through emit. In the standalone
 * wrapper it also opens audio devices and taps every MIDI input; in plug-ins the hit pump carries
 * the host's note-ons instead. A 10 Hz timer drives the periodic members, and the window size
 * follows fixed factors of a 1440 by 1022 design.
 */
#include "editor/ThimbleGrooveEditor.h"
#include "editor/ExternalBrowser.h"
#include "editor/FileInputChooser.h"
#include "editor/FirstSizeInHost.h"
#include "editor/MusicFolder.h"
#include "editor/WavCodec.h"

#include <cmath>

#if JucePlugin_Build_Standalone
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

namespace
{
// Null outside standalone builds, so callers use it to tell the standalone app from a plug-in.
juce::StandalonePluginHolder* standaloneHolder()
{
   #if JucePlugin_Build_Standalone
    return juce::StandalonePluginHolder::getInstance();
   #else
    return nullptr;
   #endif
}
} // namespace

// For example, 1022 at 0.6 gives 613.2, so 613, and 1440 at 0.8333 gives 1199.95, so 1200.
int ThimbleGrooveEditor::scaledLength (int designLength, float factor)
{
    // nearbyint rounds half to even in the default rounding mode.
    return (int) std::nearbyint ((float) designLength * factor);
}

ThimbleGrooveEditor::ThimbleGrooveEditor (ThimbleGrooveProcessor& p) : ThimbleGrooveEditor (p, tg::openRegularFile) {}

// The stretcher's payload cap is the dispatcher's source cap, not the default file cap. The
// resource provider's lambda reads the dispatcher only when it is called, since the dispatcher is
// built after it.
ThimbleGrooveEditor::ThimbleGrooveEditor (ThimbleGrooveProcessor& p, tg::SampleReader::Opener openSample)
    : juce::AudioProcessorEditor (p),
      processor (p),
      resourceProvider (p, tg::ContentProxySettings::fromBuild(), [this] { return dispatcher.getRestoreSnapshot().srcWav; }),
      sampleReader (*this, alive, tg::SampleReader::Limits {}, std::move (openSample)),
      stretcher ([this] (const tg::StretchAnswer& answer) { sendStretchAnswer (answer); },
                 [] { tg::StretchLimits limits; limits.maxPayloadBytes = tg::DispatcherLimits{}.maxSourceBytes; return limits; }())
{
    // Made in the body, after every member it calls back into has been built.
    webView = std::make_unique<PinnedWebView> (makeWebViewOptions());
    addAndMakeVisible (*webView);
    webView->goToURL (PinnedWebView::getResourceProviderRoot());

    addAndMakeVisible (dragBar);

    if (standaloneHolder() != nullptr)
        setUpStandaloneDevices();

    setResizable (true, true);
    setResizeLimits (scaledLength (designWidth, smallestSizeFactor), scaledLength (designHeight, smallestSizeFactor),
                     scaledLength (designWidth, largestSizeFactor), scaledLength (designHeight, largestSizeFactor));
    // The host type picks whether the editor opens at the smallest size and grows once it is in a
    // window (see parentHierarchyChanged).
    growsOnceInWindow = tg::showsSmallestFirst (processor.wrapperType, juce::PluginHostType().type);
    const float firstFactor = growsOnceInWindow ? smallestSizeFactor : initialSizeFactor;
    setSize (scaledLength (designWidth, firstFactor), scaledLength (designHeight, firstFactor));

    // 10 Hz is the status timer's 100 ms period; standalone builds get note-ons through midiTap,
    // so the hit pump runs only for plug-ins that take MIDI.
    startTimerHz (10);
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone && processor.acceptsMidi())
        hitPump.start();
}

ThimbleGrooveEditor::~ThimbleGrooveEditor()
{
    // The timer and pump stop first, so that no tick reaches members during teardown; clearing
    // alive makes callbacks posted from other threads do nothing.
    stopTimer();
    hitPump.stop();
    *alive = false;
    if (standaloneHolder() != nullptr)
        tearDownStandaloneDevices();
    processor.closeDirectOut();
    // The remaining members go in reverse declaration order, the web view near the end.
}

PinnedWebView::Options ThimbleGrooveEditor::makeWebViewOptions()
{
    return PinnedWebView::Options{}
        .withNativeIntegrationEnabled()
        .withDeferredResourceProvider ([this] (const juce::String& path, tg::WebResourceReply reply)
                                       { resourceProvider.serve (path, std::move (reply)); })
        .withEventListener ("tgToNative", [this] (const juce::var& message) { handleNativeMessage (message); })
        .withFileInputChooser ([this] (const tg::WebView::FileInputRequest& request, tg::WebView::FileInputAnswer answer)
                               { tg::chooseForFileInput (fileChooser, request, tg::findMusicFolder(), std::move (answer)); })
        // A pick left open would outlive the window it belongs to, and a file chosen in it would
        // reach no page: it closes as cancelled, and the page (when it is still there) hears so.
        .withPageGoneListener ([this] { fileChooser.closePick(); });
}

void ThimbleGrooveEditor::setUpStandaloneDevices()
{
    auto* holder = standaloneHolder();
    // The wrapper must pass the live input on: the processor captures it and never plays it.
    holder->getMuteInputValue().setValue (false);

    auto& devices = holder->deviceManager;
    // If the default devices fail with the processor's input channels (a non-empty error), only
    // the two outputs are opened.
    if (devices.getCurrentAudioDevice() == nullptr)
    {
        const auto* input = processor.getBus (true, 0);
        const int inputs = input != nullptr ? input->getNumberOfChannels() : 0;
        if (devices.initialiseWithDefaultDevices (inputs, 2).isNotEmpty())
            devices.initialiseWithDefaultDevices (0, 2); // no device at all: the wrapper's settings remain the way out
    }
    // An empty identifier taps every enabled MIDI input; the teardown removes the same callback.
    devices.addMidiInputDeviceCallback ({}, &midiTap);
    midiDevices.send(); // no page listens yet; `ready` brings the report again
}

std::unique_ptr<tg::MidiInputList> ThimbleGrooveEditor::makeMidiInputList()
{
    if (auto* holder = standaloneHolder())
        return std::make_unique<tg::DeviceManagerMidiInputs> (holder->deviceManager);
    return nullptr;
}

void ThimbleGrooveEditor::tearDownStandaloneDevices()
{
    standaloneHolder()->deviceManager.removeMidiInputDeviceCallback ({}, &midiTap);
}

void ThimbleGrooveEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    // The smaller ratio keeps the whole design visible. At 1200 by 852 the scale is 0.8333, the
    // bar is 28 and the web view is 824 high.
    scale = std::min ((float) h / (float) designHeight, (float) w / (float) designWidth);
    // Capped at the height so the web view's height never goes negative.
    const int bar = std::min (h, (int) std::nearbyint (scale * (float) dragBarDesignHeight));
    dragBar.setBounds (0, h - bar, w, bar);
    webView->setBounds (0, 0, w, h - bar);
    dragBar.repaint();
}

void ThimbleGrooveEditor::parentHierarchyChanged()
{
    // In the host's window now: it has taken the smallest size as its own, and follows the
    // editor as it grows to the opening size on the next turn of the message loop.
    if (! growsOnceInWindow || getPeer() == nullptr)
        return;
    // Cleared first so that later hierarchy changes do not post the growth again.
    growsOnceInWindow = false;
    // The safe pointer skips the resize if the editor is deleted before the call runs.
    juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<ThimbleGrooveEditor> (this)]
    {
        const int smallestWidth = scaledLength (designWidth, smallestSizeFactor);
        const int smallestHeight = scaledLength (designHeight, smallestSizeFactor);
        // A window the host or the user has sized meanwhile keeps its size.
        if (editor != nullptr && editor->getWidth() == smallestWidth && editor->getHeight() == smallestHeight)
            editor->setSize (scaledLength (designWidth, initialSizeFactor), scaledLength (designHeight, initialSizeFactor));
    });
}

void ThimbleGrooveEditor::timerCallback()
{
    // Each tick advances the direct-out rule, the MIDI device report and the status, then flushes
    // the processor's arm trace.
    directOutRule.tick();
    midiDevices.tick();
    status.tick();
    processor.getArmTrace().flush();
}

void ThimbleGrooveEditor::emit (const juce::Identifier& eventId, const juce::var& payload)
{
    // Members built before the web view already hold this sink, so the view may still be null
    // here.
    if (webView != nullptr)
        webView->emitEventIfBrowserIsVisible (eventId, payload);
}

tg::MessageDispatcher::Services ThimbleGrooveEditor::makeDispatcherServices()
{
    tg::MessageDispatcher::Services services;
    // Called from the dispatcher's initializer. Members built later (stretcher, sampleReader,
    // saves) are reached through this only when the page calls.
    services.pushNativeState = [this] { status.pushNativeState(); };
    services.sendMidiDevices = [this] { midiDevices.send(); };
    services.decodeWav = tg::decodeWavBase64;
    services.openUrl = tg::openInDefaultBrowser;
    services.exportChanged = [this] { dragBar.repaint(); };
    services.saveGroove = [this] (const tg::ExportSlot& slot) { saves.saveGroove (slot); };
    services.saveDownload = [this] (const juce::String& name, const juce::MemoryBlock& bytes) { saves.saveDownload (name, bytes); };
    services.stretch = [this] (const juce::String& reqId, const juce::String& base64, double ratio)
    { return stretcher.request (reqId, base64, ratio); };
    services.pickSamples = [this] (const juce::String& mode) { samplePicker.openSampleChooser (mode); };
    services.readSample = [this] (const juce::String& id, const juce::String& path) { sampleReader.readSample (id, path); };
    // Each status tick lets the dispatcher drop an upload that has stalled.
    status.onTick = [this] { dispatcher.dropStalledUpload(); };
    return services;
}

tg::DragBar::Hooks ThimbleGrooveEditor::makeDragBarHooks()
{
    tg::DragBar::Hooks hooks;
    // The drag bar always reads the dispatcher's current slot, so a new export shows without
    // re-binding.
    hooks.currentExport = [this]() -> const tg::ExportSlot& { return dispatcher.getExportSlot(); };
    hooks.scale = [this] { return scale; };
    hooks.save = [this] { saves.saveGroove (dispatcher.getExportSlot()); };
    return hooks;
}

void ThimbleGrooveEditor::sendStretchAnswer (const tg::StretchAnswer& answer)
{
    // A refusal goes to the page as a bad-request error under the same request id.
    emit (tg::bridge::stretchResult, answer.refused ? tg::bridge::makeStretchError (answer.reqId, tg::bridge::errorBadRequest)
                                                    : tg::bridge::makeStretchAudio (answer.reqId, answer.base64));
}

void ThimbleGrooveEditor::handleNativeMessage (const juce::var& message)
{
    // The frame's read time is recorded before dispatch, so the trace has it while the message is
    // handled.
    if (webView != nullptr)
        processor.getArmTrace().setIncomingFrameReadAt (webView->getFrameReadWallSeconds());
    dispatcher.handleNativeMessage (message);
}
