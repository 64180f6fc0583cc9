#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace tg
{
/** An embedded WAV file and the level at which a pad plays it. */
struct ScaledOneShot
{
    juce::String name;   // the file name as the resource table records it
    float gain = 1.0f;
};

/** The embedded WAV of which every channel of `buffer` is the same scaled copy, to within the
    rounding of a 16-bit sample, at the same rate and length; nullopt when there is none. The
    page's pads are mostly the built-in one-shots brought to a peak and a pad level, and a pad
    known by name costs a saved state a few bytes instead of its audio. Any thread. */
std::optional<ScaledOneShot> findScaledOneShot (const juce::AudioBuffer<float>& buffer, double sampleRate);

/** Decodes the embedded WAV called `oneShot.name`, scaled by its gain and copied into
    `channels` channels (1 to 8). False, leaving the outputs alone, when no embedded WAV has
    that name or it does not decode. Any thread. */
bool loadScaledOneShot (const ScaledOneShot& oneShot, int channels, juce::AudioBuffer<float>& buffer, double& sampleRate);
} // namespace tg
