#pragma once

namespace tg
{
/** What the arm step decides for one block. */
struct ArmDecision
{
    bool start = false;   // false: the loop stays armed through this block
    int offset = 0;       // first sample of the block that plays the started loop
};

/** Where an armed loop starts: never in a block of no samples; at once when the host gives no
    usable position (stopped, no ppq, no tempo, no rate), else on the next bar line if it falls
    inside this block.
    Bar lines are multiples of `barLength` quarter notes counted from ppq 0. */
ArmDecision decideArmStart (double ppq, double barLength, bool transportPlays, double hostBpm,
                            double sampleRate, int numSamples) noexcept;
} // namespace tg
