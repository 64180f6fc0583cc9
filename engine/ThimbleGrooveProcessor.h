#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "engine/ArmTrace.h"
#include "engine/CaptureBuffer.h"
#include "engine/KitVoices.h"
#include "engine/PreviewSource.h"
#include "engine/PreviewTail.h"
#include "engine/RunState.h"
#include "engine/RestoreRecord.h"
#include "engine/SavedKit.h"

#include <atomic>
#include <functional>
#include <memory>

/** The one audio processor of every deliverable: passes the host's audio through
    (or clears it in the standalone), follows the host's tempo and transport,
    records its input into the capture buffer, voices the page's kit from MIDI and
    plays the page's auditions. */
class ThimbleGrooveProcessor : public juce::AudioProcessor
{
public:
    ThimbleGrooveProcessor();
    ~ThimbleGrooveProcessor() override;

    const juce::String getName() const override { return "Thimble Groove"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override;
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    /** Milliseconds since the last processBlock began; huge before the first block. Any thread. */
    double getMsSinceLastBlock() const;

    /** A host (or audio device) that has not called processBlock for longer than this has stopped. */
    static constexpr double hostIdleMs = 400.0;

    /** Whether blocks are arriving, so that a note-on now would be voiced. Any thread. */
    bool isProcessing() const { return getMsSinceLastBlock() <= hostIdleMs; }

    // Capture: message thread, except the readers marked "any thread".
    void startCapture() { capture.start(); }
    void stopCapture() { capture.stop(); }
    bool isCapturing() const { return capture.isCapturing(); }                  // any thread
    double getCapturedSeconds() const { return capture.getCapturedSeconds(); } // any thread
    bool getCapturedAudio (std::vector<std::vector<float>>& out, double& rate) const { return capture.getCapturedAudio (out, rate); }
    const tg::CaptureBuffer& getCaptureBuffer() const { return capture; }

    // Restore record: message thread and the host's state threads, never the audio thread.
    void setSource (const juce::String& name, double bpm, bool demo, juce::MemoryBlock wav);
    void setUiState (const juce::String& json);
    tg::RestoreRecord getRestoreSnapshot() const;

    // Auditions. The setters run on the message thread; buffers are moved in under the
    // preview lock and the previous contents are freed after it is left.
    /** A new loop while one plays takes over at the same position, cross-faded over this. */
    static constexpr double loopCrossfadeSec = 0.015;
    /** What sounds when it is stopped, or started again elsewhere, fades out over this instead of
        stopping dead; a loop started again in place of one that sounded fades in over `loopStartFadeSec`. */
    static constexpr double cutFadeSec = 0.015;
    static constexpr double loopStartFadeSec = 0.003;
    /** A cut seen this long after the source last sounded (no block ran meanwhile) has nothing left to fade. */
    static constexpr double cutFreshMs = 250.0;
    void setLoopSource (juce::AudioBuffer<float> buffer, double rate, double loopEndSec);
    void setShotSource (juce::AudioBuffer<float> buffer, double rate);
    /** Plays the loop from the offset at once; a start armed for the bar is dropped (this one wins). */
    void startLoop (double offsetSec);
    void startShot (double offsetSec);
    /** A pad's one-shot is never louder than this many times its sample as loaded. */
    static constexpr float maxPadShotGain = 2.0f;
    /** The kit's pad on `note` as the one-shot, its samples as loaded multiplied by `gain` (held
        to 0..maxPadShotGain) and by its level, started from `offsetSec`: a pad played by its note
        alone. False, and nothing changes, when the note holds no pad. */
    bool startPadShot (int note, float gain, double offsetSec);
    void armLoop (double offsetSec);
    void stopPreview();
    bool isPreviewPlaying() const { return loop.isRunning() || shot.isRunning(); }  // any thread
    /** Playing, or still fading out what was stopped: the audio threads have something to render. Any thread. */
    bool isPreviewSounding() const { return isPreviewPlaying() || fadeOwed.load(); }
    bool isPreviewArmed() const { return armed.load(); }                           // any thread
    double getLoopPositionSeconds() const { return loop.getPosition(); }
    bool isLoopPlaying() const { return loop.isRunning(); }                        // any thread
    /** Where the loop audition stands at this moment (the position the last block left, moved on
        by the time since that block began), in seconds of its source. Any thread. */
    double getLoopPositionNow() const;
    /** The opt-in trace of starts at the bar (TG_ARM_TRACE). Message thread. */
    tg::ArmTrace& getArmTrace() noexcept { return armTrace; }
    double getShotPositionSeconds() const { return shot.getPosition(); }

    /** Adds both audition sources into `buffer` at `outputRate`; skips the whole buffer when
        the preview lock is busy. Audio threads only (the host's, or a private output's). */
    void renderPreview (juce::AudioBuffer<float>& buffer, double outputRate) noexcept;

    /** Held by the message thread only while a source is swapped; tests hold it to show that a
        busy lock costs one block of audition instead of a wait. */
    juce::CriticalSection& getPreviewLock() noexcept { return previewLock; }

    // Kit voices. The setters run on the message thread; samples are moved in under the kit lock
    // and the previous ones are freed after it is left. What the kit holds is also kept for the
    // saved state (never by the audio thread), so that a reopened project sounds its kit before
    // any editor has run. A new processor voices the default kit (tg::defaultKit) until the
    // page's upload or a restored project replaces it; the saved state keeps none of it.
    void setKitSample (int note, juce::AudioBuffer<float> buffer, double rate, int chokeGroup);
    void clearKit();
    void setKitMidi (bool on, double velocityCurve) noexcept { kit.setMidi (on, velocityCurve); }
    /** The kit as the saved state keeps it (switch and curve as they are now). Any thread but the audio thread. */
    tg::SavedKit getSavedKit() const;
    bool isKitMidiOn() const noexcept { return kit.isMidiOn(); }                  // any thread
    float getVelocityCurve() const noexcept { return kit.getVelocityCurve(); }     // any thread
    bool isKitSlotLoaded (int note) const noexcept { return kit.isSlotLoaded (note); }  // any thread
    /** The hit pump's end of the queue of note-ons for the page (plug-ins only). Message thread. */
    int popHits (tg::KitVoices::Hits& out) noexcept { return kit.popHits (out); }
    std::array<tg::KitVoice, tg::KitVoices::numVoices> getKitVoices() const { return kit.getVoices(); }
    juce::CriticalSection& getKitLock() noexcept { return kit.getLock(); }

    // Private preview output: some VST3 hosts stop calling processBlock while their transport is
    // stopped, and the auditions then go to the default audio device instead. Message thread.
    /** True when the output is open (already, or now). Nothing stays open after a failure,
        also when the machine has no output device at all. */
    bool openDirectOut();
    void closeDirectOut();
    bool isDirectOutOpen() const noexcept { return privateDevices != nullptr; }
    /** The private output renders only once the host has been idle this long. */
    static constexpr double directOutIdleMs = 250.0;
    /** Where the private output looks for devices; empty = the platform's own device types. */
    using AudioDeviceTypeFactory = std::function<std::unique_ptr<juce::AudioIODeviceType>()>;
    void setDirectOutDeviceType (AudioDeviceTypeFactory factory) { directOutDeviceType = std::move (factory); }

    double getHostBpm() const { return hostTempo.load(); }     // any thread
    bool isHostPlaying() const { return hostPlaying.load(); }  // any thread
    double getProcessorSampleRate() const { return sampleRate.load(); }

private:
    /** Renders the auditions into the private output device while the host is idle. */
    class DirectOut final : public juce::AudioIODeviceCallback
    {
    public:
        explicit DirectOut (ThimbleGrooveProcessor& p) : processor (p) {}
        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override {}

    private:
        ThimbleGrooveProcessor& processor;
    };

    tg::CaptureBuffer capture;
    std::atomic<double> hostTempo { 0.0 };       // as the host reports it; 0 until one is reported
    std::atomic<double> lastBlockTime { 0.0 };   // high-resolution counter, ms
    std::atomic<double> lastBlockSeconds { 0.0 };   // the length of that block
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> sampleRate { 44100.0 };  // written only by prepareToPlay

    std::atomic<double> directOutRate { 0.0 };   // the private device's rate, set as it starts
    DirectOut directOut { *this };
    std::unique_ptr<juce::AudioDeviceManager> privateDevices;   // message thread; present while open
    AudioDeviceTypeFactory directOutDeviceType;

    // Everything below up to `previewLock` is guarded by it; the audio threads only ever try it.
    // Each source buffer has a generation, so that a render knows whether the buffer it last
    // played is still there. A buffer replaced after it was heard waits in `fadingLoop` or
    // `fadingShot` (freed by the message thread at the next replacement) until a render has
    // faded it out.
    tg::PreviewSource loopSource, shotSource, fadingLoop, fadingShot;
    std::uint64_t loopGeneration = 0, shotGeneration = 0, fadingLoopGeneration = 0, fadingShotGeneration = 0;
    std::uint64_t generations = 0;
    /** What the last render played of a source: its run, its buffer and where it stopped, and when. */
    struct Heard
    {
        bool on = false;
        std::uint64_t control = 0;
        std::uint64_t generation = 0;
        double position = 0.0;
        double atMs = 0.0;
        std::uint64_t stops = 0;   // `stopCount` as it was then
    };
    Heard heardLoop, heardShot;
    /** The part of the loop's fade-in (after a cut) still to render, of a fade of `loopFadeInSec`. */
    double loopFadeInLeft = 0.0, loopFadeInSec = 0.0;
    tg::PreviewTail cutTail;
    juce::CriticalSection previewLock;
    /** A render still owes a fade (something was heard, or a tail is left). Written under the lock, read anywhere. */
    std::atomic<bool> fadeOwed { false };
    /** Counts `stopPreview` calls: a one-shot that a new one replaces stops dead, one that was stopped fades. */
    std::atomic<std::uint64_t> stopCount { 0 };
    // Positions count seconds of source audio. A start from the message thread always wins over
    // a render that overlaps it (RunState), so a render can neither rewind it nor end it.
    tg::RunState<double> loop, shot;
    std::atomic<bool> armed { false };
    std::atomic<double> armOffset { 0.0 };
    tg::ArmTrace armTrace { tg::ArmTrace::enabledByEnvironment() };

    // Slots and voices behind the kit lock, which the audio thread only ever try-locks.
    tg::KitVoices kit;

    // Never touched by the audio thread.
    tg::RestoreRecord restoreRecord;
    mutable juce::CriticalSection restoreLock;
    tg::SavedKit savedKit;                      // the pads only; switch and curve live in `kit`
    mutable juce::CriticalSection savedKitLock;

    /** Voices the pads of a saved kit that can be had, in place of the kit there was. */
    void restoreKit (const tg::SavedKit& restored);
    /** Puts these sounds in place of the kit there was. Message thread or the host's state threads. */
    void voiceKit (const std::vector<tg::PadSound>& sounds);

    void renderPreviewRange (float* const* channels, int numChannels, int startSample, int numSamples, double outputRate) noexcept;
    /** Under the preview lock: fades out what the last render played of the loop, when it has
        stopped, started again or been replaced since, and sets the fade-in of what follows it. */
    void cutLoop (const tg::RunState<double>::Snapshot& now, double outputRate, double nowMs) noexcept;
    void cutShot (const tg::RunState<double>::Snapshot& now, double outputRate, double nowMs) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThimbleGrooveProcessor)
};
