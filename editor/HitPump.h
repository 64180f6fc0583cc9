#pragma once

#include "editor/BridgeProtocol.h"
#include "engine/ThimbleGrooveProcessor.h"

#include <juce_events/juce_events.h>

namespace tg
{
/** Plug-ins: moves the note-ons the processor queued to the page as "tgMidiIn", at most 16 every
    10 ms so that a burst cannot stall the message thread (the queue holds the rest). Message thread. */
class HitPump : private juce::Timer
{
public:
    static constexpr int intervalMs = 10;

    HitPump (ThimbleGrooveProcessor& p, BridgeEventSink& s) : processor (p), sink (s) {}
    ~HitPump() override { stopTimer(); }

    void start() { startTimer (intervalMs); }
    void stop() { stopTimer(); }
    bool isRunning() const noexcept { return isTimerRunning(); }

    /** One tick: up to 16 hits, oldest first. */
    void pump();

private:
    void timerCallback() override { pump(); }

    ThimbleGrooveProcessor& processor;
    BridgeEventSink& sink;
};
} // namespace tg
