#pragma once

#include "engine/ThimbleGrooveProcessor.h"

#include <functional>

namespace tg
{
/** Decodes a base64 WAV; false (outputs untouched) when it is not a readable WAV with samples. */
using WavDecoder = std::function<bool (const juce::String& base64, juce::AudioBuffer<float>& buffer, double& rate)>;

/** One pad of the page's kit upload ("kitSample"). A note outside 0..127 is refused before any
    decoding, and a WAV that does not decode leaves the slot as it was. Samples beyond full scale
    (a float file) are held to it, and one that is not a number is silence. True when the slot
    took the sample. Message thread. */
bool loadKitSample (ThimbleGrooveProcessor& processor, const juce::String& base64, int note, int chokeGroup,
                    const WavDecoder& decode);
} // namespace tg
