#include "editor/KitUpload.h"
#include "engine/FullScale.h"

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
    // The page sends 16-bit files; a file of any other form is held to what one could hold, so
    // that a voice adds at most its velocity gain to the host's buffer.
    holdToFullScale (buffer);
    processor.setKitSample (note, std::move (buffer), rate, chokeGroup);
    return true;
}
} // namespace tg
