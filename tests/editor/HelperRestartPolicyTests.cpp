/*
 * Drives a HelperRestartPolicy through timed starts and exits and checks which exits it agrees to
 * restart. Three quick deaths in a row are restarted and the fourth is not. A run of exactly 30000
 * ms still counts as quick, while one of 30001 ms gives the retries back, so three further quick
 * deaths again get true, true and false.
 */
#include <gtest/gtest.h>
#include "editor/web/HelperRestartPolicy.h"

#include <vector>

TEST (HelperRestartPolicy, AHelperThatKeepsDyingIsRestartedThreeTimesAndOneThatRanAWhileEarnsItsRetriesBack)
{
    struct Case
    {
        const char* name;
        std::vector<double> lifetimesMs; // each start's time until it ended
        std::vector<bool> restarted;
    };
    const Case cases[] = {
        { "dies at once, again and again", { 100, 100, 100, 100, 100 }, { true, true, true, false, false } },
        { "a start that lasts half a minute is not yet healthy", { 100, 100, 30000, 100 }, { true, true, true, false } },
        { "a start that lasts longer restores all three", { 100, 100, 30001, 100, 100, 100 }, { true, true, true, true, true, false } },
        { "healthy every time", { 60000, 60000, 60000, 60000, 60000 }, { true, true, true, true, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tg::HelperRestartPolicy policy;
        double now = 1000;
        // Each round starts the helper, lets the clock run for that start's lifetime, asks about
        // the exit, then waits out the restart delay before the next start.
        for (std::size_t i = 0; i < c.lifetimesMs.size(); ++i)
        {
            policy.helperStarted (now);
            now += c.lifetimesMs[i];
            EXPECT_EQ (policy.shouldRestartAfterExit (now), c.restarted[i]) << "exit " << i + 1;
            // The restart delay is added after the answer, so the time between one exit and the
            // next start never counts towards a lifetime.
            now += tg::HelperRestartPolicy::restartDelayMilliseconds;
        }
    }
}
