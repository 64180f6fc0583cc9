/*
 * Table test of tg::positionNow. It takes the position after the last block, that block's length
 * in seconds, the milliseconds since it and a 400 ms limit. It expects the block's start moved on
 * by the elapsed time, and the cases pin down what comes back when the time is past the limit,
 * negative or NaN, or the inputs are not finite.
 */
#include <gtest/gtest.h>
#include "engine/PlayingPosition.h"

#include <limits>

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct Case
{
    const char* what;
    double after, block, msSince, expected;
};
} // namespace

TEST (PlayingPosition, TheLastBlockTakenBackToItsStartAndMovedOnByTheTimeSince)
{
    // For example, the late host gives 1.5 - 0.01 + 0.025 = 1.515. At 401 ms, just past the 400 ms
    // limit, the position 1.5 comes back unchanged, while a non-finite position gives 0.
    const Case cases[] = {
        // a block of 512 at 48 kHz (10.67 ms) left the loop at 1.5 s, 4 ms ago
        { "between blocks", 1.5, 512.0 / 48000.0, 4.0, 1.5 - 512.0 / 48000.0 + 0.004 },
        { "the moment the block began", 1.5, 0.01, 0.0, 1.49 },
        { "a host late with its next block", 1.5, 0.01, 25.0, 1.515 },
        { "a host gone quiet: the position as it is", 1.5, 0.01, 401.0, 1.5 },
        { "no block yet (the counter's start)", 0.25, 0.0, 1.0e9, 0.25 },
        { "a time that is no number", 1.5, 0.01, notANumber, 1.5 },
        { "a time from the future", 1.5, 0.01, -3.0, 1.5 },
        { "a block length that is no number", 1.5, notANumber, 4.0, 1.5 },
        { "a position that is no number", notANumber, 0.01, 4.0, 0.0 },
        { "an infinite position", inf, 0.01, 4.0, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (tg::positionNow (c.after, c.block, c.msSince, 400.0), c.expected, 1e-12) << c.what;
}
