#include "engine/EmbeddedOneShots.h"

#include "editor/WavReader.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tg
{
namespace
{
// The page's writing of a pad rounds each sample to a 16-bit step, and at some levels (a half,
// say) most of them the same way, which leaves the best-fitting level a little off: two steps
// hold that, and any other sample differs by far more.
constexpr float sampleTolerance = 2.0f / 32768.0f;
constexpr float largestGain = 16.0f;
constexpr int largestChannelCount = 8;

bool isWavName (const juce::String& name)
{
    return name.endsWith (".wav");
}

/** Calls `visit` with every embedded WAV until it answers true. */
void forEachEmbeddedWav (const std::function<bool (const juce::String&, const void*, std::size_t)>& visit)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* id = BinaryData::namedResourceList[i];
        const char* recorded = BinaryData::getNamedResourceOriginalFilename (id);
        if (recorded == nullptr)
            continue;
        const auto name = juce::String::fromUTF8 (recorded);
        if (! isWavName (name))
            continue;
        int size = 0;
        const char* data = BinaryData::getNamedResource (id, size);
        if (data != nullptr && size > 0 && visit (name, data, (std::size_t) size))
            return;
    }
}

/** The gain that makes `source` closest to every channel of `buffer`, when each channel is
    within the tolerance of it; nullopt otherwise. */
std::optional<float> scaleBetween (const juce::AudioBuffer<float>& buffer, const float* source)
{
    const int n = buffer.getNumSamples();
    const float* first = buffer.getReadPointer (0);
    double cross = 0.0, power = 0.0;
    for (int i = 0; i < n; ++i)
    {
        cross += (double) first[i] * (double) source[i];
        power += (double) source[i] * (double) source[i];
    }
    if (! (power > 0.0))
        return std::nullopt;
    const auto gain = (float) (cross / power);
    if (! std::isfinite (gain) || gain <= 0.0f || gain > largestGain)
        return std::nullopt;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* x = buffer.getReadPointer (c);
        for (int i = 0; i < n; ++i)
            if (! (std::abs (x[i] - gain * source[i]) <= sampleTolerance))
                return std::nullopt;
    }
    return gain;
}
} // namespace

std::optional<ScaledOneShot> findScaledOneShot (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < 2 || ! (sampleRate > 0.0))
        return std::nullopt;

    std::optional<ScaledOneShot> found;
    juce::AudioBuffer<float> candidate;
    forEachEmbeddedWav ([&] (const juce::String& name, const void* data, std::size_t size)
    {
        // Only a file of the same shape can match, and its headers tell that without decoding it.
        WavShape shape;
        if (probeWav (data, size, size, shape) != WavProbe::readable || shape.channels != 1
            || shape.frames != buffer.getNumSamples() || shape.sampleRate != sampleRate)
            return false;
        double rate = 0.0;
        if (! readWav (data, size, candidate, rate))
            return false;
        if (const auto gain = scaleBetween (buffer, candidate.getReadPointer (0)))
            found = ScaledOneShot { name, *gain };
        return found.has_value();
    });
    return found;
}

bool loadScaledOneShot (const ScaledOneShot& oneShot, int channels, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    if (! isWavName (oneShot.name) || ! std::isfinite (oneShot.gain) || oneShot.gain <= 0.0f || oneShot.gain > largestGain
        || channels < 1 || channels > largestChannelCount)
        return false;

    bool loaded = false;
    forEachEmbeddedWav ([&] (const juce::String& name, const void* data, std::size_t size)
    {
        if (name != oneShot.name)
            return false;
        juce::AudioBuffer<float> source;
        double rate = 0.0;
        if (readWav (data, size, source, rate) && rate > 0.0)
        {
            buffer.setSize (channels, source.getNumSamples());
            for (int c = 0; c < channels; ++c)
                buffer.copyFrom (c, 0, source.getReadPointer (std::min (c, source.getNumChannels() - 1)), source.getNumSamples(),
                                 oneShot.gain);
            sampleRate = rate;
            loaded = true;
        }
        return true;
    });
    return loaded;
}
} // namespace tg
