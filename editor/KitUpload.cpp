#include "editor/KitUpload.h"

namespace tg
{
bool loadKitSample (ThimbleGrooveProcessor& processor, const juce::String& base64, int note, int chokeGroup,
                    const WavDecoder& decode)
{
    if (note < 0 || note >= KitVoices::numSlots || ! decode)
        return false;
    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    if (! decode (base64, buffer, rate))
        return false;
    processor.setKitSample (note, std::move (buffer), rate, chokeGroup);
    return true;
}
} // namespace tg
