/*
 * Reports the MIDI inputs to the page. In the standalone, send switches each input on the first
 * time it appears, lists the names of the enabled inputs and remembers which identifiers were
 * present. tick calls poll every pollEveryTicks ticks, and poll sends again only when the present
 * identifiers differ from those remembered.
 */
#include "editor/MidiDevices.h"

namespace tg
{
MidiDeviceReport::MidiDeviceReport (const ThimbleGrooveProcessor& p, BridgeEventSink& s, std::unique_ptr<MidiInputList> list)
    : processor (p), sink (s), inputs (std::move (list))
{
}

juce::StringArray MidiDeviceReport::identifiers (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray ids;
    for (const auto& d : devices)
        ids.add (d.identifier);
    return ids;
}

void MidiDeviceReport::send()
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
    {
        // A plug-in that takes no MIDI sends no report at all.
        if (processor.acceptsMidi())
            sink.emit (bridge::midiDevices, bridge::makeMidiDevices ({}, true));
        return;
    }
    if (inputs == nullptr)
        return;

    const auto available = inputs->getAvailable();
    juce::StringArray names;
    for (const auto& device : available)
    {
        // An input is switched on only the first time it is seen, so one the user switches off
        // later stays off.
        if (! seenInputs.contains (device.identifier))
        {
            seenInputs.add (device.identifier);
            if (! inputs->isEnabled (device.identifier))
                inputs->enable (device.identifier);
        }
        if (inputs->isEnabled (device.identifier))
            names.add (device.name);
    }
    // Every present input, enabled or not, in device order, for poll to compare against.
    lastListed = identifiers (available);
    sink.emit (bridge::midiDevices, bridge::makeMidiDevices (names, false));
}

void MidiDeviceReport::tick()
{
    if (++ticks >= pollEveryTicks)
    {
        ticks = 0;
        poll();
    }
}

void MidiDeviceReport::poll()
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone || inputs == nullptr)
        return;
    if (identifiers (inputs->getAvailable()) != lastListed)
        send();
}
} // namespace tg
