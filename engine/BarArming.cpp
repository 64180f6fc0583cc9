#include "engine/BarArming.h"

#include <cmath>

namespace tg
{
ArmDecision decideArmStart (double ppq, double barLength, bool transportPlays, double hostBpm,
                            double sampleRate, int numSamples) noexcept
{
    // Hosts do send blocks of no samples; time has not moved, so nothing may start in one.
    if (numSamples <= 0)
        return { false, 0 };

    // A position the host cannot give (or gives as NaN/infinity) can never be waited for.
    if (! transportPlays || ! (ppq >= 0.0) || ! (hostBpm > 0.0) || ! (sampleRate > 0.0)
        || ! std::isfinite (ppq) || ! std::isfinite (hostBpm) || ! std::isfinite (sampleRate))
        return { true, 0 };

    const double bar = (barLength > 0.0 && std::isfinite (barLength)) ? barLength : 4.0;
    const double quartersPerSample = hostBpm / 60.0 / sampleRate;
    const double span = quartersPerSample * (double) numSamples;

    double barStart = bar * std::ceil (ppq / bar - 1e-6);
    if (ppq > barStart)
        barStart += bar;
    const double gap = barStart - ppq;

    if (! (span > gap))
        return { false, 0 };

    // Clamp while still a double: only a value inside the block may become an index.
    double offset = std::trunc (gap / quartersPerSample);
    if (! (offset >= 0.0))
        offset = 0.0;
    if (offset > (double) (numSamples - 1))
        offset = (double) (numSamples - 1);
    return { true, (int) offset };
}
} // namespace tg
