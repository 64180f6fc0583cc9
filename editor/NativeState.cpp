#include "editor/NativeState.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#if JucePlugin_Build_Standalone
 #include <juce_audio_utils/juce_audio_utils.h>
 #include <juce_gui_extra/juce_gui_extra.h>
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

namespace tg
{
std::vector<double> reducePeaks (const std::vector<float>& entries)
{
    const std::uint64_t n = entries.size();
    const std::uint64_t m = std::min<std::uint64_t> (n, maxPeaksPerPush);
    std::vector<double> values;
    values.reserve ((std::size_t) m);
    for (std::uint64_t j = 0; j < m; ++j)
    {
        const std::uint64_t start = j * n / m;
        const std::uint64_t end = std::max (start + 1, (j + 1) * n / m);
        float largest = 0.0f;
        for (std::uint64_t k = start; k < end && k < n; ++k)
            if (entries[(std::size_t) k] > largest)
                largest = entries[(std::size_t) k];
        values.push_back ((double) largest);
    }
    return values;
}

bool audioInputAvailable()
{
   #if JucePlugin_Build_Standalone
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        auto* device = holder->deviceManager.getCurrentAudioDevice();
        return device != nullptr && device->getActiveInputChannels().countNumberOfSetBits() > 0;
    }
   #endif
    return true;
}

bool audioOutputAvailable()
{
   #if JucePlugin_Build_Standalone
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        auto* device = holder->deviceManager.getCurrentAudioDevice();
        return device != nullptr && device->getActiveOutputChannels().countNumberOfSetBits() > 0;
    }
   #endif
    return true;
}

juce::var makeNativeState (const ThimbleGrooveProcessor& processor, int captureId, bool audioInput, bool audioOutput)
{
    // JSON has no NaN or infinity: such a number would reach the page as null, and the page
    // refuses a state whose numbers are not numbers. A host that reports a tempo it does not
    // have means "unknown", which is 0.
    const auto finiteOr0 = [] (double v) { return std::isfinite (v) ? v : 0.0; };
    auto* state = new juce::DynamicObject();
    state->setProperty ("capturing", processor.isCapturing());
    state->setProperty ("seconds", finiteOr0 (processor.getCapturedSeconds()));
    state->setProperty ("hostBpm", finiteOr0 (processor.getHostBpm()));
    state->setProperty ("captureId", captureId);
    state->setProperty ("previewPlaying", processor.isPreviewPlaying());
    state->setProperty ("previewArmed", processor.isPreviewArmed());
    // Where the loop stands, so that the page writes a note played along where it is heard: it
    // learns of a start on the host's bar only at the push after it.
    if (processor.isLoopPlaying())
    {
        state->setProperty ("previewPosSec", finiteOr0 (processor.getLoopPositionNow()));
        // When it stood there, on the wall clock the page's own clock counts from: the page then
        // knows the moment exactly, however long the report took to reach it.
        state->setProperty ("previewPosAt", std::chrono::duration<double, std::milli> (std::chrono::system_clock::now().time_since_epoch()).count());
    }
    state->setProperty ("hostPlaying", processor.isHostPlaying());
    state->setProperty ("version", bridge::productVersion);
    if (! audioInput)
        state->setProperty ("noAudioInput", true);
    if (! audioOutput)
        state->setProperty ("noAudioOutput", true);

    // Read again: a capture that ended since the first read goes without its level strip.
    if (processor.isCapturing())
    {
        juce::Array<juce::var> peaks;
        for (double v : reducePeaks (processor.getCaptureBuffer().readPeaks()))
            peaks.add (v);
        state->setProperty ("peaks", peaks);
    }
    return juce::var (state);
}

StatusTimer::StatusTimer (ThimbleGrooveProcessor& p, BridgeEventSink& s) : processor (p), sink (s) {}

void StatusTimer::tick()
{
    numbering.observe (processor.isCapturing(), processor.getCapturedSeconds());
    if (onTick)
        onTick();
    const auto state = makeNativeState (processor, numbering.captureId, audioInputAvailable(), audioOutputAvailable());
    auto text = juce::JSON::toString (state, true);
    if (text == lastSent)
        return;
    send (state, std::move (text));
}

void StatusTimer::pushNativeState()
{
    const auto state = makeNativeState (processor, numbering.captureId, audioInputAvailable(), audioOutputAvailable());
    send (state, juce::JSON::toString (state, true));
}

void StatusTimer::send (const juce::var& state, juce::String text)
{
    lastSent = std::move (text);
    sink.emit (bridge::fromNative, state);
}
} // namespace tg
