#include "engine/EmbeddedOneShots.h"

#include "editor/WavReader.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace tg
{
namespace
{
// The page's writing of a pad rounds each sample to a 16-bit step, and at some levels (a half,
// say) most of them the same way, which leaves the best-fitting level a little off: two steps
// hold that, and any other sample differs by far more.
constexpr float sampleTolerance = 2.0f / 32768.0f;

struct EmbeddedBytes
{
    const void* data = nullptr;
    std::size_t size = 0;
};

/** The embedded bytes of a built-in sound; nullopt for any other name. */
std::optional<EmbeddedBytes> embeddedSound (const juce::String& name)
{
    // The built-in names are plain ASCII, so the recorded names compare without a copy.
    if (! isBuiltInSound (name))
        return std::nullopt;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* id = BinaryData::namedResourceList[i];
        const char* recorded = BinaryData::getNamedResourceOriginalFilename (id);
        if (recorded == nullptr || name != recorded)
            continue;
        int size = 0;
        const char* data = BinaryData::getNamedResource (id, size);
        if (data == nullptr || size <= 0)
            return std::nullopt;
        return EmbeddedBytes { data, (std::size_t) size };
    }
    return std::nullopt;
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
    if (! std::isfinite (gain) || gain <= 0.0f || gain > largestOneShotGain)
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

bool isBuiltInOneShot (const juce::String& name)
{
    return std::any_of (std::begin (builtInOneShotNames), std::end (builtInOneShotNames),
                        [&name] (const char* oneShot) { return name == oneShot; });
}

bool isBuiltInSound (const juce::String& name)
{
    return isBuiltInOneShot (name)
        || std::any_of (std::begin (builtInDemoLoopNames), std::end (builtInDemoLoopNames),
                        [&name] (const char* loop) { return name == loop; });
}

std::optional<ScaledOneShot> findScaledOneShot (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    if (buffer.getNumChannels() < 1 || buffer.getNumSamples() < 2 || ! (sampleRate > 0.0))
        return std::nullopt;

    juce::AudioBuffer<float> candidate;
    for (const char* name : builtInOneShotNames)
    {
        const auto bytes = embeddedSound (name);
        if (! bytes)
            continue;
        // Only a file of the same shape can match, and its headers tell that without decoding it.
        WavShape shape;
        if (probeWav (bytes->data, bytes->size, bytes->size, shape) != WavProbe::readable || shape.channels != 1
            || shape.frames != buffer.getNumSamples() || shape.sampleRate != sampleRate)
            continue;
        double rate = 0.0;
        if (! readWav (bytes->data, bytes->size, candidate, rate))
            continue;
        if (const auto gain = scaleBetween (buffer, candidate.getReadPointer (0)))
            return ScaledOneShot { name, *gain };
    }
    return std::nullopt;
}

std::optional<DecodedSound> decodeBuiltInSound (const juce::String& name)
{
    const auto bytes = embeddedSound (name);
    if (! bytes)
        return std::nullopt;

    // Decoded once for every instance of the plug-in in the process: a kit holds a pointer, and
    // the samples go with the last one.
    struct Entry { std::weak_ptr<const juce::AudioBuffer<float>> samples; double sampleRate = 0.0; float peak = 0.0f; };
    static std::mutex cacheLock;
    static std::map<juce::String, Entry> cache;

    const std::lock_guard<std::mutex> guard (cacheLock);
    auto& entry = cache[name];
    if (auto held = entry.samples.lock())
        return DecodedSound { std::move (held), entry.sampleRate, entry.peak };

    auto samples = std::make_shared<juce::AudioBuffer<float>>();
    double rate = 0.0;
    if (! readWav (bytes->data, bytes->size, *samples, rate) || samples->getNumSamples() < 2 || ! (rate > 0.0))
        return std::nullopt;
    const float peak = samples->getMagnitude (0, samples->getNumSamples());
    std::shared_ptr<const juce::AudioBuffer<float>> shared = std::move (samples);
    entry = { shared, rate, peak };
    return DecodedSound { std::move (shared), rate, peak };
}
} // namespace tg
