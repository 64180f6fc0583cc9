#include "engine/DefaultKit.h"

#include "engine/EmbeddedOneShots.h"

#include <cmath>

namespace tg
{
float kitPeakGain (const juce::AudioBuffer<float>& samples)
{
    const double peak = samples.getMagnitude (0, samples.getNumSamples());
    if (! (peak >= kitNearSilence) || std::abs (peak - kitPeak) <= kitPeakTolerance)
        return 1.0f;
    return (float) (kitPeak / peak);
}

SavedKit defaultKit()
{
    // The levels depend on the embedded files alone: worked out once for every instance.
    static const SavedKit kit = []
    {
        SavedKit made;
        for (const auto& pad : defaultKitPads)
        {
            const auto oneShot = decodeBuiltInOneShot (pad.oneShot);
            if (! oneShot)
                continue;
            SavedPad saved;
            saved.note = pad.note;
            saved.chokeGroup = pad.chokeGroup;
            saved.oneShot = pad.oneShot;
            saved.gain = kitPeakGain (*oneShot->samples);
            made.pads.push_back (std::move (saved));
        }
        return made;
    }();
    return kit;
}
} // namespace tg
