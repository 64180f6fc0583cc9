#pragma once

#include "engine/ThimbleGrooveProcessor.h"

#include <functional>

namespace tg
{
/** The status timer's switch for the processor's private preview output: open while a VST3 host
    has stopped calling the processor and an audition plays, closed as soon as the host calls again.
    The standalone plays through its own device and AAX hosts keep calling, so neither opens it.

    A failed open is tried again after a growing pause (0.5 s, doubling up to 16 s) rather than on
    every tick, since each attempt builds a device manager on the message thread. Message thread. */
class DirectOutRule
{
public:
    static constexpr double firstRetryMs = 500.0;
    static constexpr double longestRetryMs = 16000.0;

    using Clock = std::function<double()>;

    explicit DirectOutRule (ThimbleGrooveProcessor& processor, Clock nowMs = {});

    static bool appliesTo (juce::AudioProcessor::WrapperType wrapper) noexcept;

    /** One status tick. */
    void tick();

    int getFailedAttempts() const noexcept { return failures; }

private:
    double now() const;

    ThimbleGrooveProcessor& processor;
    Clock clock;
    int failures = 0;
    double nextAttemptMs = 0.0;
};
} // namespace tg
