#pragma once

#include <cmath>
#include <cstdint>

namespace tg
{
/** One 16-bit step, 1/32768: every 16-bit reader divides by it (the browser's decoder too), and
    every writer uses its inverse so that a sample read from a 16-bit file is written back as it was. */
constexpr double pcm16StepsPerUnit = 32768.0;
constexpr int pcm16Loudest = 32767;

/** A sample as every 16-bit writer stores it (the page's included): floor(x × 32768 + 0.5) held
    to ±32767, so full scale is the same step either way and −32768 never occurs; a sample that is
    not a number is 0. Computed in double, where the product and the half are exact for every float. */
inline std::int16_t toPcm16 (float x) noexcept
{
    if (std::isnan (x))
        return 0;
    const double step = std::floor ((double) x * pcm16StepsPerUnit + 0.5);
    if (step >= (double) pcm16Loudest)
        return (std::int16_t) pcm16Loudest;
    if (step <= (double) -pcm16Loudest)
        return (std::int16_t) -pcm16Loudest;
    return (std::int16_t) step;
}

/** A stored 16-bit sample as every reader gives it back; `toPcm16` of the result is `value`
    again for every value but −32768, which is full scale and comes back as −32767. */
inline float fromPcm16 (std::int16_t value) noexcept
{
    return (float) value * (float) (1.0 / pcm16StepsPerUnit);
}
} // namespace tg
