#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>

namespace tg
{
/** The single drum hits the plug-in embeds, by file name: the six built-in kits' pads. */
inline constexpr const char* builtInOneShotNames[] = {
    "crash-kFKdaQpN.wav", "ftom-CssopAw0.wav",  "hat-zrbPMS1Y.wav",  "htom-DKcSYbeQ.wav",  "kick-7QJLqPNU.wav",
    "mtom-CEC6uBLL.wav",  "openhat-BEeYQJmP.wav", "ride-DAGzUVCY.wav", "snare-XLNZRdyd.wav", "hat-DTduP_ZQ.wav",
    "kick-7Qd1nqad.wav",  "snare-n78LVvYp.wav", "hat-DVKFttGd.wav",  "kick-B5lHs_y1.wav",  "snare-HAuwIW3Q.wav",
    "hat-B6UVBJS7.wav",   "kick-BEMhoZXI.wav",  "snare-DdKIqC6W.wav", "hat-BHqRO6rC.wav",  "kick-ean3Oq0g.wav",
    "snare-CDPKsuTJ.wav", "hat-DjEKkJJx.wav",   "kick-qQ4TE5CK.wav", "snare-C0SXY7le.wav",
};

/** The demo loops the plug-in embeds, by file name. For a day, a project's kit named any built-in
    sound that matched a pad, these included, so a project may still name them. */
inline constexpr const char* builtInDemoLoopNames[] = {
    "porchlight-94-Pq7aLm2x.wav", "foundry-128-Fd3kR9wQ.wav", "embers-82-Em5vTc8N.wav", "tumbleweed-82-Tw2hJy6B.wav",
};

/** True for a name of `builtInOneShotNames`. Any thread. */
bool isBuiltInOneShot (const juce::String& name);

/** True for a built-in sound a project's pad may name: a one-shot or a demo loop. Any thread. */
bool isBuiltInSound (const juce::String& name);

/** The largest level of a pad by name: the page's loudest pad level, with room to spare. */
constexpr float largestOneShotGain = 16.0f;

/** A built-in one-shot and the level at which a pad plays it. */
struct ScaledOneShot
{
    juce::String name;   // one of builtInOneShotNames
    float gain = 1.0f;
};

/** The built-in one-shot of which every channel of `buffer` is the same scaled copy, to within
    the rounding of a 16-bit sample, at the same rate and length; nullopt when there is none. The
    page's pads are mostly the built-in one-shots brought to a peak and a pad level, and a pad
    known by name costs a saved state a few bytes instead of its audio. Any thread. */
std::optional<ScaledOneShot> findScaledOneShot (const juce::AudioBuffer<float>& buffer, double sampleRate);

/** A built-in sound (`isBuiltInSound`) decoded (mono, as embedded), shared by every pad and
    every instance that plays it while any of them does; nullopt for a name that is not one. The
    samples are never written once decoded. The embedded files bound what this can hold: a few
    MiB for all of them together, however many pads and projects name them. Any thread but the
    audio thread (it may decode and allocate). */
struct DecodedSound
{
    std::shared_ptr<const juce::AudioBuffer<float>> samples;
    double sampleRate = 0.0;
    float peak = 0.0f;   // the largest magnitude among the samples, at most full scale (16-bit files)
};
std::optional<DecodedSound> decodeBuiltInSound (const juce::String& name);
} // namespace tg
