#include "engine/ThimbleGrooveProcessor.h"

bool ThimbleGrooveProcessor::openDirectOut()
{
    if (privateDevices != nullptr)
        return true;

    auto devices = std::make_unique<juce::AudioDeviceManager>();
    // A type added before the first scan replaces the platform's own list.
    if (directOutDeviceType)
        devices->addAudioDeviceType (directOutDeviceType());

    juce::AudioDeviceManager::AudioDeviceSetup preferred;
    preferred.sampleRate = sampleRate.load();
    preferred.bufferSize = getBlockSize();
    const auto error = devices->initialise (0, 2, nullptr, true, {}, &preferred);

    // With no output device at all the framework answers without an error yet opens nothing.
    if (error.isNotEmpty() || devices->getCurrentAudioDevice() == nullptr)
        return false;

    devices->addAudioCallback (&directOut);
    privateDevices = std::move (devices);
    return true;
}

void ThimbleGrooveProcessor::closeDirectOut()
{
    if (privateDevices == nullptr)
        return;
    // Once the callback is removed the device thread no longer reaches the processor.
    privateDevices->removeAudioCallback (&directOut);
    privateDevices->closeAudioDevice();
    privateDevices.reset();
}

void ThimbleGrooveProcessor::DirectOut::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    processor.directOutRate.store (device != nullptr ? device->getCurrentSampleRate() : 0.0);
}

void ThimbleGrooveProcessor::DirectOut::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                                           int numOutputs, int numSamples,
                                                                           const juce::AudioIODeviceCallbackContext&)
{
    if (outputs == nullptr || numOutputs <= 0 || numSamples <= 0)
        return;
    juce::AudioBuffer<float> out (outputs, numOutputs, numSamples);
    out.clear();

    // Silent the moment the host calls again, so the two never play the auditions twice; the
    // status timer closes the device soon after. Kit voices and bar arming stay with the host.
    if (processor.isPreviewSounding() && processor.getMsSinceLastBlock() > directOutIdleMs)
        processor.renderPreview (out, processor.directOutRate.load());
}
