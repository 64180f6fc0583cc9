#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "engine/CaptureBuffer.h"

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

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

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

    double getHostBpm() const { return hostTempo.load(); }     // any thread
    bool isHostPlaying() const { return hostPlaying.load(); }  // any thread
    double getProcessorSampleRate() const { return sampleRate.load(); }

private:
    tg::CaptureBuffer capture;
    std::atomic<double> hostTempo { 0.0 };       // as the host reports it; 0 until one is reported
    std::atomic<double> lastBlockTime { 0.0 };   // high-resolution counter, ms
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> sampleRate { 44100.0 };  // written only by prepareToPlay

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThimbleGrooveProcessor)
};
