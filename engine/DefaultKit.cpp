#include "engine/DefaultKit.h"

#include "engine/EmbeddedOneShots.h"

#include <cmath>
#include <memory>
#include <vector>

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
        // Several pads share a sound, and the decoding cache keeps a sound only while it is
        // held: held here until every pad is measured, each is decoded once.
        std::vector<std::shared_ptr<const juce::AudioBuffer<float>>> held;
        for (const auto& pad : defaultKitPads)
        {
            const auto oneShot = decodeBuiltInSound (pad.oneShot);
            if (! oneShot)
                continue;
            held.push_back (oneShot->samples);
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
