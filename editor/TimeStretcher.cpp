#include "editor/TimeStretcher.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tg
{
namespace
{
// The library refuses rates above this; beyond it the stretcher is told this rate, which
// only makes its analysis windows shorter in time.
constexpr unsigned int libraryMaxRate = 192000;
// The tempo range the latency bound covers.
constexpr double slowestTempo = 0.25, fastestTempo = 4.0;
// The library starts a stream by skipping some input (more the slower the tempo: about 60 ms
// at a quarter). A lead-in of this length goes ahead of the audio so that the skip eats it
// instead, in seconds at the rate the library is told.
constexpr double leadInSeconds = 0.25;
// The probe that measures where the audio begins after that lead-in: noise this long.
constexpr double probeSeconds = 0.2;
constexpr float probeThreshold = 0.25f;
} // namespace

struct TimeStretcher::Impl
{
    soundtouch::SoundTouch touch;
    int channels = 1;
    int block = 1024;
    int interval = 256;
    int latency = 0;
    unsigned int libraryRate = 44100;
    int leadIn = 0;
    // Output frames still to be dropped: the library's rendering of the lead-in.
    long discard = 0;
    bool started = false;
    std::vector<float> interleaved;

    void configureLibrary (soundtouch::SoundTouch& t) const
    {
        t.setChannels ((unsigned int) channels);
        t.setSampleRate (libraryRate);
    }

    // Output frames that the lead-in becomes at this tempo: where a sound that begins right
    // after the lead-in first shows in the output.
    long measureLeadIn (double tempo) const
    {
        soundtouch::SoundTouch probe;
        configureLibrary (probe);
        probe.setTempo (tempo);
        const int noiseFrames = (int) (probeSeconds * libraryRate);
        std::vector<float> input ((size_t) ((leadIn + noiseFrames) * channels), 0.0f);
        std::uint32_t seed = 0x9e3779b9u;
        for (size_t i = (size_t) (leadIn * channels); i < input.size(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            input[i] = (float) (seed >> 8) / 8388608.0f - 1.0f;
        }
        probe.putSamples (input.data(), (unsigned int) (leadIn + noiseFrames));
        probe.flush();
        std::vector<float> output (interleaved.size());
        long position = 0;
        for (;;)
        {
            const int got = (int) probe.receiveSamples (output.data(), (unsigned int) block);
            if (got <= 0)
                break;
            for (int f = 0; f < got; ++f)
                for (int c = 0; c < channels; ++c)
                    if (std::abs (output[(size_t) (f * channels + c)]) >= probeThreshold)
                        return position + f;
            position += got;
        }
        return std::lround ((double) leadIn / tempo);
    }

    // The mapping from input to output frames does not depend on what is played, so where
    // the probe's sound shows after its lead-in of silence is where the stream's first frame
    // shows after any lead-in.
    void start (const float* const* lead, double tempo)
    {
        touch.clear();
        touch.setTempo (tempo);
        discard = measureLeadIn (tempo);
        put (lead, 0, leadIn);
        started = true;
    }

    void put (const float* const* input, int offset, int count)
    {
        while (count > 0)
        {
            const int n = std::min (count, interval);
            for (int f = 0; f < n; ++f)
                for (int c = 0; c < channels; ++c)
                    interleaved[(size_t) (f * channels + c)] = input[c][offset + f];
            touch.putSamples (interleaved.data(), (unsigned int) n);
            offset += n;
            count -= n;
        }
    }

    // Frames taken from what the library has ready, at most `count`.
    int take (float* const* output, int offset, int count)
    {
        while (discard > 0)
        {
            const int got = (int) touch.receiveSamples (interleaved.data(), (unsigned int) std::min<long> (discard, block));
            if (got <= 0)
                return 0;
            discard -= got;
        }
        int done = 0;
        while (done < count)
        {
            const int want = std::min (count - done, block);
            const int got = (int) touch.receiveSamples (interleaved.data(), (unsigned int) want);
            if (got <= 0)
                break;
            for (int f = 0; f < got; ++f)
                for (int c = 0; c < channels; ++c)
                    output[c][offset + done + f] = interleaved[(size_t) (f * channels + c)];
            done += got;
        }
        return done;
    }

};

TimeStretcher::TimeStretcher() : impl (std::make_unique<Impl>()) {}
TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::configure (int channels, int blockSamples, int intervalSamples, double sampleRate)
{
    auto& s = *impl;
    s.channels = std::clamp (channels, 1, 2);
    s.block = std::max (64, blockSamples);
    s.interval = std::clamp (intervalSamples, 16, s.block);
    s.interleaved.assign ((size_t) (s.block * s.channels), 0.0f);
    s.started = false;

    s.touch.clear();
    const auto rate = std::isfinite (sampleRate) ? std::lround (sampleRate) : 44100L;
    s.libraryRate = (unsigned int) std::clamp (rate, 1L, (long) libraryMaxRate);
    s.leadIn = (int) std::lround (leadInSeconds * s.libraryRate);
    s.discard = 0;
    s.configureLibrary (s.touch);

    // The library's own first-output latency, taken at both ends of the tempo range (its
    // windows change with the tempo), plus one feeding step of slack.
    int worst = 0;
    for (const double tempo : { slowestTempo, 1.0, fastestTempo })
    {
        s.touch.setTempo (tempo);
        worst = std::max (worst, s.touch.getSetting (SETTING_INITIAL_LATENCY));
    }
    s.latency = worst + s.interval;
}

int TimeStretcher::inputLatency() const noexcept { return impl->latency; }

int TimeStretcher::leadInLength() const noexcept { return impl->leadIn; }

void TimeStretcher::seek (const float* const* leadIn, double playbackRate)
{
    impl->start (leadIn, playbackRate);
}

int TimeStretcher::process (const float* const* input, int inputSamples, float* const* output, int outputCapacity)
{
    auto& s = *impl;
    if (! s.started)
        return 0;
    s.put (input, 0, std::max (0, inputSamples));
    return outputCapacity > 0 ? s.take (output, 0, outputCapacity) : 0;
}
} // namespace tg
