#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "engine/CaptureBuffer.h"
#include "engine/PreviewSource.h"
#include "engine/RunState.h"
#include "engine/RestoreRecord.h"

#include <atomic>

/** The one audio processor of every deliverable: passes the host's audio through
    (or clears it in the standalone), follows the host's tempo and transport and
    records its input into the capture buffer. */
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
    void setLoopSource (juce::AudioBuffer<float> buffer, double rate, double loopEndSec);
    void setShotSource (juce::AudioBuffer<float> buffer, double rate);
    void startLoop (double offsetSec);
    void startShot (double offsetSec);
    void armLoop (double offsetSec);
    void stopPreview();
    bool isPreviewPlaying() const { return loop.isRunning() || shot.isRunning(); }  // any thread
    bool isPreviewArmed() const { return armed.load(); }                           // any thread
    double getLoopPositionSeconds() const { return loop.getPosition(); }
    double getShotPositionSeconds() const { return shot.getPosition(); }

    /** Adds both audition sources into `buffer` at `outputRate`; skips the whole buffer when
        the preview lock is busy. Audio threads only (the host's, or a private output's). */
    void renderPreview (juce::AudioBuffer<float>& buffer, double outputRate) noexcept;

    /** Held by the message thread only while a source is swapped; tests hold it to show that a
        busy lock costs one block of audition instead of a wait. */
    juce::CriticalSection& getPreviewLock() noexcept { return previewLock; }

    double getHostBpm() const { return hostTempo.load(); }     // any thread
    bool isHostPlaying() const { return hostPlaying.load(); }  // any thread
    double getProcessorSampleRate() const { return sampleRate.load(); }

private:
    tg::CaptureBuffer capture;
    std::atomic<double> hostTempo { 0.0 };       // as the host reports it; 0 until one is reported
    std::atomic<double> lastBlockTime { 0.0 };   // high-resolution counter, ms
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> sampleRate { 44100.0 };  // written only by prepareToPlay

    // Both sources are guarded by previewLock, which the audio thread only ever try-locks.
    tg::PreviewSource loopSource, shotSource;
    juce::CriticalSection previewLock;
    // Positions count seconds of source audio. A start from the message thread always wins over
    // a render that overlaps it (RunState), so a render can neither rewind it nor end it.
    tg::RunState<double> loop, shot;
    std::atomic<bool> armed { false };
    std::atomic<double> armOffset { 0.0 };

    // Never touched by the audio thread.
    tg::RestoreRecord restoreRecord;
    mutable juce::CriticalSection restoreLock;

    void renderPreviewRange (float* const* channels, int numChannels, int startSample, int numSamples, double outputRate) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThimbleGrooveProcessor)
};
