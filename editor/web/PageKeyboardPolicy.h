#pragma once

namespace tg::webhost
{
/** When the page gets the keyboard: as its window becomes the active one (the keyboard focus
    comes into the top-level window that holds it), and when a page appears in a window that
    is active already. Never while the keyboard stays elsewhere: in a plug-in, the host's other
    windows keep it; and once the page has had it, a click on the host's own controls in the
    same window keeps it there too. An activation waits until the page can take it (its window
    may not be mapped yet). */
class PageKeyboardPolicy
{
public:
    /** A new page window is embedded: an active window gives it the keyboard once. */
    void pageShown() noexcept { wasActive = false; }

    /** Whether to give the page the keyboard now. */
    bool update (bool windowActive, bool pageHasKeyboard) noexcept
    {
        if (! windowActive)
        {
            wasActive = pending = false;
            return false;
        }
        if (! wasActive)
            pending = true;
        wasActive = true;
        if (pageHasKeyboard)
            pending = false;
        return pending;
    }

private:
    bool wasActive = false;
    bool pending = false;
};
} // namespace tg::webhost
