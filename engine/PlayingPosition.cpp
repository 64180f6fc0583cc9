/*
 * Works out where a loop is actually playing at the moment a status read lands between rendered
 * blocks.
 */
#include "engine/PlayingPosition.h"

#include <cmath>

namespace tg
{
double positionNow (double positionAfterBlock, double blockSeconds, double msSinceBlockStart, double idleMs) noexcept
{
    if (! std::isfinite (positionAfterBlock))
        return 0.0;
    if (! (msSinceBlockStart >= 0.0 && msSinceBlockStart <= idleMs) || ! (blockSeconds >= 0.0) || ! std::isfinite (blockSeconds))
        return positionAfterBlock;
    // Position 10.5 s after a 0.1 s block, read 40 ms after that block began: 10.5 − 0.1 + 0.04 =
    // 10.44 s.
    return positionAfterBlock - blockSeconds + msSinceBlockStart / 1000.0;
}
} // namespace tg
