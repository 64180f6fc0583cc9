#pragma once

#include <optional>

namespace tg
{
/** A web helper whose page nobody can see (the view is hidden, or the host closed its window
    and kept the editor) costs memory and CPU for nothing: it is ended once the page has gone
    unseen for a short while, and started again as soon as the page is wanted once more. The
    grace keeps a window that is closed and opened again at once from paying for a new page.
    Times are milliseconds on one clock. */
class HiddenHelperPolicy
{
public:
    static constexpr double defaultGraceMilliseconds = 5000.0;

    enum class Action
    {
        none,
        end,   // end the running helper
        start  // start a helper and load the page
    };

    explicit HiddenHelperPolicy (double graceMilliseconds = defaultGraceMilliseconds) noexcept : grace (graceMilliseconds) {}

    /** What to do now, given whether the page is wanted on screen and whether a helper runs. */
    Action update (bool wanted, bool running, double nowMs) noexcept
    {
        if (wanted)
        {
            unseenSince.reset();
            return running ? Action::none : Action::start;
        }
        if (! running)
        {
            unseenSince.reset();
            return Action::none;
        }
        if (! unseenSince.has_value())
            unseenSince = nowMs;
        return nowMs - *unseenSince >= grace ? Action::end : Action::none;
    }

private:
    double grace;
    std::optional<double> unseenSince;
};
} // namespace tg
