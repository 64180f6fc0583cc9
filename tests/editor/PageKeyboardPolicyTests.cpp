/*
 * Tests PageKeyboardPolicy::update. Each look passes whether the window is active and whether the
 * page has the keyboard, and gets back whether to give the page the keyboard now; pageShown marks
 * a page embedded just before a look. Each case runs its looks in order on a fresh policy.
 */
#include <gtest/gtest.h>
#include "editor/web/PageKeyboardPolicy.h"

#include <vector>

TEST (PageKeyboardPolicy, ThePageGetsTheKeyboardWhenItsWindowIsActivatedAndNeverTakesItFromElsewhere)
{
    struct Step
    {
        bool newPage; // a page window was embedded just before this look
        bool windowActive, pageHasKeyboard;
        // The value update is expected to return for this look.
        bool give;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // From these cases, the policy gives the keyboard once the window becomes active, or once a
    // new page appears in a window that is already active. It keeps trying until the page has the
    // keyboard. It never takes the keyboard back after the page has had it and lost it while the
    // window stayed active, and the window going inactive cancels a pending give.
    const Case cases[] = {
        { "another window stays active", { { false, false, false, false }, { false, false, false, false } } },
        { "the window is activated", { { false, false, false, false }, { false, true, false, true }, { false, true, true, false } } },
        { "activated before the page can take it: tried again until it has it",
          { { false, true, false, true }, { false, true, false, true }, { false, true, true, false }, { false, true, true, false } } },
        { "the user moves the keyboard to the host's controls in the same window",
          { { false, true, false, true }, { false, true, true, false }, { false, true, false, false }, { false, true, false, false } } },
        { "activated again after another window had the keyboard",
          { { false, true, true, false }, { false, false, false, false }, { false, true, false, true } } },
        { "a page appears in a window that is active already",
          { { false, true, true, false }, { true, true, false, true }, { false, true, true, false } } },
        { "an activation gives way when the window goes inactive before the page could take it",
          { { false, true, false, true }, { false, false, false, false }, { false, false, false, false } } },
    };

    for (const auto& c : cases)
    {
        // Names the case in any failure message from the looks below.
        SCOPED_TRACE (c.name);
        tg::webhost::PageKeyboardPolicy policy;
        int i = 0;
        for (const auto& step : c.steps)
        {
            if (step.newPage)
                policy.pageShown();
            EXPECT_EQ (policy.update (step.windowActive, step.pageHasKeyboard), step.give) << "at look " << i;
            ++i;
        }
    }
}
