#pragma once

#include "editor/BridgeProtocol.h"
#include "engine/ThimbleGrooveProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <memory>

namespace tg
{
/** The computer's MIDI inputs as the standalone sees them. Message thread. */
struct MidiInputList
{
    virtual ~MidiInputList() = default;
    virtual juce::Array<juce::MidiDeviceInfo> getAvailable() = 0;
    virtual bool isEnabled (const juce::String& identifier) = 0;
    virtual void enable (const juce::String& identifier) = 0;
};

/** The inputs of a device manager (the standalone wrapper's). */
class DeviceManagerMidiInputs : public MidiInputList
{
public:
    explicit DeviceManagerMidiInputs (juce::AudioDeviceManager& d) : devices (d) {}
    juce::Array<juce::MidiDeviceInfo> getAvailable() override { return juce::MidiInput::getAvailableDevices(); }
    bool isEnabled (const juce::String& identifier) override { return devices.isMidiInputDeviceEnabled (identifier); }
    void enable (const juce::String& identifier) override { devices.setMidiInputDeviceEnabled (identifier, true); }

private:
    juce::AudioDeviceManager& devices;
};

/** The "tgMidiDevices" report. In the standalone it switches on every input the first time this
    editor sees it and reports the enabled inputs' names; an input the user switches off later stays
    off. The plug-ins report only that MIDI comes from the host. Message thread. */
class MidiDeviceReport
{
public:
    /** The framework has no device-list listener here, so the list is polled: every this many ticks. */
    static constexpr int pollEveryTicks = 10;

    /** `inputs` is absent where there is no standalone holder; the standalone then reports nothing. */
    MidiDeviceReport (const ThimbleGrooveProcessor& processor, BridgeEventSink& sink, std::unique_ptr<MidiInputList> inputs);

    /** On construction, on `ready` and when the device list changes. */
    void send();

    /** Called on every status tick; looks at the device list about once a second. */
    void tick();

    /** Reports when the inputs present differ from those of the last report. */
    void poll();

    const juce::StringArray& getSeenInputs() const noexcept { return seenInputs; }

private:
    static juce::StringArray identifiers (const juce::Array<juce::MidiDeviceInfo>&);

    const ThimbleGrooveProcessor& processor;
    BridgeEventSink& sink;
    std::unique_ptr<MidiInputList> inputs;
    juce::StringArray seenInputs;   // switched on once each, for this editor's life
    juce::StringArray lastListed;   // the inputs present at the last report
    int ticks = 0;
};
} // namespace tg
