/*
 * Feeds a HiddenHelperPolicy with a 1000 ms grace a series of timed steps and checks the action it
 * returns for each. Every step says whether the helper is wanted and whether one is running. The
 * expected action is start when wanted with nothing running, and end once a running helper has
 * gone unwanted for the whole grace. In every other step the expected action is none.
 */
#include <gtest/gtest.h>
#include "editor/web/HiddenHelperPolicy.h"

#include <vector>

TEST (HiddenHelperPolicy, AHelperUnseenForTheGraceIsEndedAndStartedAgainWhenWanted)
{
    using Action = tg::HiddenHelperPolicy::Action;
    struct Step
    {
        double atMs;
        bool wanted, running;
        Action expected;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // Grace of 1000 ms.
    const Case cases[] = {
        { "seen all along", { { 0, true, true, Action::none }, { 5000, true, true, Action::none } } },
        { "unseen past the grace", { { 0, false, true, Action::none }, { 999, false, true, Action::none }, { 1000, false, true, Action::end } } },
        { "seen again within the grace starts the count afresh",
          { { 0, false, true, Action::none }, { 900, true, true, Action::none }, { 1000, false, true, Action::none },
            { 1999, false, true, Action::none }, { 2000, false, true, Action::end } } },
        { "wanted with no helper running", { { 0, true, false, Action::start } } },
        { "ended, then wanted again", { { 0, false, true, Action::none }, { 1000, false, true, Action::end },
                                        { 1200, false, false, Action::none }, { 9000, true, false, Action::start } } },
        { "a helper started while unseen gets its own grace",
          { { 0, false, false, Action::none }, { 5000, false, true, Action::none }, { 5999, false, true, Action::none },
            { 6000, false, true, Action::end } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh policy for each case, so no grace count carries over between cases.
        tg::HiddenHelperPolicy policy (1000.0);
        for (const auto& step : c.steps)
            EXPECT_EQ (policy.update (step.wanted, step.running, 10000.0 + step.atMs), step.expected) << "at " << step.atMs << " ms";
    }
}
