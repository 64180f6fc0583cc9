#pragma once

#include "editor/BridgeProtocol.h"
#include "engine/ThimbleGrooveProcessor.h"

#include <juce_events/juce_events.h>
#include <functional>
#include <vector>

namespace tg
{
/** At most this many level values go to the page per push, however long the capture. */
inline constexpr std::size_t maxPeaksPerPush = 160;

/** Reduces the captured peak entries to at most 160 values, each the largest entry of its span
    (never below 0). */
std::vector<double> reducePeaks (const std::vector<float>& entries);

/** Whether the audio the processor captures can come from anywhere: in the standalone, the
    open audio device passes at least one input channel on; a plug-in's input is the host's
    track, always there. Message thread. */
bool audioInputAvailable();

/** Whether what the processor plays can be heard: in the standalone, an audio device is open
    with at least one output channel on; a plug-in's output is the host's. Message thread. */
bool audioOutputAvailable();

/** The native state object, its properties in the order the page reads them; `previewPosSec`
    only while the loop audition plays (where it stands now), with `previewPosAt`, the wall
    clock's milliseconds since 1970 at that moment; `peaks` only while the processor
    is capturing, `noAudioInput` (true) only while no audio input can
    reach a capture, so that the page says so instead of listening to nothing, and
    `noAudioOutput` (true) only while nothing the processor plays can be heard. Message
    thread. */
juce::var makeNativeState (const ThimbleGrooveProcessor& processor, int captureId, bool audioInput = true, bool audioOutput = true);

/** Turns the end of a capture that holds audio into a new capture number for the page. */
struct CaptureNumbering
{
    bool capturingSeen = false;
    int captureId = 0;

    /** One observation per status tick. */
    void observe (bool capturing, double capturedSeconds) noexcept
    {
        if (capturingSeen && ! capturing && capturedSeconds > 0.0)
            ++captureId;
        capturingSeen = capturing;
    }
};

/** The editor's 100 ms poll of the processor: numbers finished captures and pushes the native
    state to the page. A tick sends the state only when it says something new: each crossing
    wakes the web helper and the page's process, which an idle editor must not do ten times a
    second for nothing. A page that loads asks with `ready` and always gets the state then, so
    one that missed a state while it was away (hidden, reloading) is brought up to date.
    Message thread; the editor starts and stops it. */
class StatusTimer : private juce::Timer
{
public:
    static constexpr int intervalMs = 100;

    StatusTimer (ThimbleGrooveProcessor& processor, BridgeEventSink& sink);
    ~StatusTimer() override { stopTimer(); }

    void start() { startTimer (intervalMs); }
    void stop() { stopTimer(); }

    /** One tick: the capture number rule, the editor's own per-tick work, then the push of a
        state that differs from the last one sent. */
    void tick();

    /** Sends the native state as "tgFromNative" whatever went before (the answer to `ready`,
        which a page that has just loaded must have). */
    void pushNativeState();

    int getCaptureId() const noexcept { return numbering.captureId; }

    /** Extra work the editor wants on every tick, before the push (stalled uploads, private output). */
    std::function<void()> onTick;

private:
    void timerCallback() override { tick(); }
    void send (const juce::var& state, juce::String text);

    ThimbleGrooveProcessor& processor;
    BridgeEventSink& sink;
    CaptureNumbering numbering;
    /** The last state sent, as its JSON text. */
    juce::String lastSent;
};
} // namespace tg
