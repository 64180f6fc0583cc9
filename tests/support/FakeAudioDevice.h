/*
 * A fake audio output stack for tests, which records everything that happens into one shared
 * FakeDeviceLog. fakeDevices returns a factory that builds a FakeAudioDeviceType, and that type
 * creates at most one FakeAudioDevice. When started, the device runs its own thread that calls the
 * callback once per buffer and copies channel 0 into the log. stop clears the callback under a
 * mutex, joins the thread, and only then tells the old callback it stopped; close and the
 * destructor both go through stop. The test reads the atomic counters from its own thread and
 * drains the samples with takeLeft.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tg::test
{
/** What a fake output device did, shared between the test and the device's thread. */
struct FakeDeviceLog
{
    // Bumped in the FakeAudioDeviceType constructor, so each call of the factory returned by
    // fakeDevices counts once.
    std::atomic<int> typesCreated { 0 };   // one per open attempt of a device manager
    std::atomic<int> devicesOpened { 0 };
    std::atomic<int> callbacks { 0 };
    std::atomic<bool> playing { false };
    std::atomic<double> openedRate { 0.0 };
    std::atomic<int> openedBufferSize { 0 };

    std::mutex mutex;
    // Guarded by mutex because the device thread appends to it while the test drains it.
    std::vector<float> left;   // every sample the callback left in channel 0

    // Swaps the whole vector out under the lock, so each sample is handed back once and the next
    // buffer starts a fresh vector.
    std::vector<float> takeLeft()
    {
        const std::lock_guard<std::mutex> g (mutex);
        return std::exchange (left, {});
    }
};

/** An output device with a thread of its own that calls its callback once per buffer, at about
    the buffer's real duration, as a sound card's driver would. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    // Until open is called, the device reports the first listed rate and buffer size.
    FakeAudioDevice (std::shared_ptr<FakeDeviceLog> l, juce::Array<double> r, juce::Array<int> b)
        : juce::AudioIODevice ("Fake Output", "Fake"), log (std::move (l)), rates (r), bufferSizes (b),
          rate (r.getFirst()), bufferSize (b.getFirst()) {}
    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return rates; }
    juce::Array<int> getAvailableBufferSizes() override { return bufferSizes; }
    int getDefaultBufferSize() override { return bufferSizes.getFirst(); }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double sampleRate, int size) override
    {
        active = outputs;
        // An unlisted request falls back to the first entry: asked for 48000 with rates {44100},
        // it opens at 44100. The empty string returned means success.
        rate = rates.contains (sampleRate) ? sampleRate : rates.getFirst();
        bufferSize = bufferSizes.contains (size) ? size : bufferSizes.getFirst();
        opened = true;
        log->devicesOpened++;
        log->openedRate = rate;
        log->openedBufferSize = bufferSize;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* callback) override
    {
        // Stopping first means a second start never leaves two threads calling callbacks.
        stop();
        if (callback == nullptr)
            return;
        // The callback is told to prepare before it is published, so the thread never calls an
        // unprepared callback.
        callback->audioDeviceAboutToStart (this);
        {
            const std::lock_guard<std::mutex> g (callbackMutex);
            current = callback;
        }
        running = true;
        log->playing = true;
        thread = std::thread ([this] { run(); });
    }
    void stop() override
    {
        // Clearing current before the join stops run from making further calls. audioDeviceStopped
        // is called only after the thread has ended.
        juce::AudioIODeviceCallback* was = nullptr;
        {
            const std::lock_guard<std::mutex> g (callbackMutex);
            was = std::exchange (current, nullptr);
        }
        running = false;
        if (thread.joinable())
            thread.join();
        log->playing = false;
        if (was != nullptr)
            was->audioDeviceStopped();
    }
    bool isPlaying() override { return current != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    void run()
    {
        juce::AudioBuffer<float> out (2, bufferSize);
        // One buffer's real duration: 256 frames at 44100 Hz gives 5804 microseconds.
        const auto period = std::chrono::microseconds ((long long) (1.0e6 * bufferSize / rate));
        while (running)
        {
            {
                const std::lock_guard<std::mutex> g (callbackMutex);
                if (current != nullptr)
                {
                    // A driver's buffer holds anything at all until the callback has cleared it.
                    for (int ch = 0; ch < 2; ++ch)
                        juce::FloatVectorOperations::fill (out.getWritePointer (ch), 9.0f, bufferSize);
                    // There are no inputs and an empty context. Any output sample the callback
                    // leaves unwritten still holds 9.0f and is recorded that way.
                    current->audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, bufferSize, {});
                    log->callbacks++;
                    // The log mutex is taken while callbackMutex is held, always in that order.
                    const std::lock_guard<std::mutex> l (log->mutex);
                    log->left.insert (log->left.end(), out.getReadPointer (0), out.getReadPointer (0) + bufferSize);
                }
            }
            // The sleep happens outside callbackMutex so stop can take the lock. stop's join
            // therefore waits at most about one period plus one callback.
            std::this_thread::sleep_for (period);
        }
    }

    std::shared_ptr<FakeDeviceLog> log;
    juce::Array<double> rates;
    juce::Array<int> bufferSizes;
    double rate;
    int bufferSize;
    juce::BigInteger active;
    bool opened = false;
    std::mutex callbackMutex;
    juce::AudioIODeviceCallback* current = nullptr;
    std::atomic<bool> running { false };
    std::thread thread;
};

/** A device type with one output device, or with no device at all. The device runs at the first
    of its rates and buffer sizes unless it is asked for another one it has. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType (std::shared_ptr<FakeDeviceLog> l, bool withDevice, juce::Array<double> r, juce::Array<int> b)
        : juce::AudioIODeviceType ("Fake"), log (std::move (l)), hasDevice (withDevice), rates (r), bufferSizes (b)
    {
        log->typesCreated++;
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        // The type lists only an output named "Fake Output", and only when built withDevice.
        return (hasDevice && ! wantInputNames) ? juce::StringArray { "Fake Output" } : juce::StringArray {};
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    // Any non-null device counts as output index 0.
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override { return (d != nullptr && ! asInput) ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        // Other names or a type without a device yield nullptr. Otherwise the caller receives and
        // owns a new device sharing the same log.
        if (! hasDevice || outputName != "Fake Output")
            return nullptr;
        return new FakeAudioDevice (log, rates, bufferSizes);
    }

private:
    std::shared_ptr<FakeDeviceLog> log;
    bool hasDevice;
    juce::Array<double> rates;
    juce::Array<int> bufferSizes;
};

/** The seam a processor's private output takes its devices from. */
inline std::function<std::unique_ptr<juce::AudioIODeviceType>()> fakeDevices (std::shared_ptr<FakeDeviceLog> log, bool withDevice = true,
                                                                              juce::Array<double> rates = { 44100.0 },
                                                                              juce::Array<int> bufferSizes = { 256 })
{
    // Arguments are captured by value, so every call of the returned function builds a fresh type
    // over the same log.
    return [=] { return std::make_unique<FakeAudioDeviceType> (log, withDevice, rates, bufferSizes); };
}
} // namespace tg::test
