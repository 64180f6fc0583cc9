#pragma once

namespace tg
{
/** When the web helper ends by itself it is started again after a short pause, a few
    times; a helper that ran for a good while earns its retries back. Once they are spent
    the view gives up and shows a message instead. Times are milliseconds on one clock. */
class HelperRestartPolicy
{
public:
    static constexpr int retries = 3;
    static constexpr double healthyMilliseconds = 30000.0;
    static constexpr int restartDelayMilliseconds = 250;

    void helperStarted (double nowMs) noexcept { startedAt = nowMs; }

    /** The helper ended: true when it should be started again. */
    bool shouldRestartAfterExit (double nowMs) noexcept
    {
        if (nowMs - startedAt > healthyMilliseconds)
            retriesLeft = retries;
        return retriesLeft-- > 0;
    }

private:
    int retriesLeft = retries;
    double startedAt = 0;
};
} // namespace tg
