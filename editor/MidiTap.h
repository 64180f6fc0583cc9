#pragma once

#include "editor/BridgeProtocol.h"
#include "engine/ThimbleGrooveProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <atomic>
#include <functional>
#include <memory>

namespace tg
{
/** Standalone: hears every note-on of the enabled MIDI inputs beside the processor and tells the
    page, which flashes pads and records; `played` says whether the processor sounds the note.

    The framework calls it on its MIDI input thread: it reads processor atomics and posts to the
    message thread, where the note goes out only while the editor lives (`alive`). A flooding
    device cannot grow the message queue without bound: beyond `maxInFlight` posted notes that
    have not run yet, new notes are dropped for the page (the processor still sounds them). */
class MidiTap : public juce::MidiInputCallback
{
public:
    static constexpr int maxInFlight = 128;

    /** Hands a callback to the message thread; the default is the message manager's callAsync. */
    using Post = std::function<void (std::function<void()>)>;

    MidiTap (const ThimbleGrooveProcessor& processor, BridgeEventSink& sink, std::shared_ptr<bool> alive, Post post = {});

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    int getNotesInFlight() const noexcept { return inFlight->load(); }

private:
    const ThimbleGrooveProcessor& processor;
    BridgeEventSink& sink;
    std::shared_ptr<bool> alive;                   // read on the message thread only
    std::shared_ptr<std::atomic<int>> inFlight;    // outlives the tap in posted callbacks
    Post post;
};
} // namespace tg
