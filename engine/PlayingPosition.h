#pragma once

namespace tg
{
/** Where a loop stands at a moment after a block was rendered, in seconds of its source
    (which pass at one a second whatever the rates): the position the block left, taken back
    to the block's start and moved on by the time since that start. The position alone when
    blocks have stopped coming (longer ago than `idleMs`, or a time that is no number): the
    loop then moves only in a private output's blocks, if at all.

    A status push that reads this lands between blocks at no particular place; without the
    time since the block it would be up to a block ahead of what is being played. */
double positionNow (double positionAfterBlock, double blockSeconds, double msSinceBlockStart, double idleMs) noexcept;
} // namespace tg
