/*
 * Decides on each status tick whether the processor's private preview output is open, from the
 * processor's time since its last block, whether a preview plays, and a retry deadline kept here.
 * A host that calls again closes the output and clears the failure count, so the backoff starts
 * afresh.
 */
#include "editor/DirectOutRule.h"

#include <cmath>

namespace tg
{
DirectOutRule::DirectOutRule (ThimbleGrooveProcessor& p, Clock nowMs) : processor (p), clock (std::move (nowMs)) {}

bool DirectOutRule::appliesTo (juce::AudioProcessor::WrapperType wrapper) noexcept
{
    return wrapper != juce::AudioProcessor::wrapperType_AAX && wrapper != juce::AudioProcessor::wrapperType_Standalone;
}

double DirectOutRule::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void DirectOutRule::tick()
{
    if (! appliesTo (processor.wrapperType))
        return;

    // Not a number counts as a host that calls.
    if (! (processor.getMsSinceLastBlock() > ThimbleGrooveProcessor::hostIdleMs))
    {
        processor.closeDirectOut();
        failures = 0;
        nextAttemptMs = 0.0;
        return;
    }

    if (processor.isDirectOutOpen() || ! processor.isPreviewPlaying() || now() < nextAttemptMs)
        return;

    if (processor.openDirectOut())
    {
        failures = 0;
        return;
    }
    ++failures;
    // The pause is 500 × 2^(failures − 1) ms: 500 ms after the first failure, 1 s after the
    // second, and from the sixth on it stays at the 16 s cap.
    nextAttemptMs = now() + std::min (longestRetryMs, firstRetryMs * std::pow (2.0, (double) std::min (failures - 1, 30)));
}
} // namespace tg
