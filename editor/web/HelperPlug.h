#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace tg::webhost
{
/** The helper's window, embedded in the editor. A click can give it the keyboard focus
    before the helper has mapped its window (the editor's first page is still on its way);
    the framework then sets the X input focus on a window that is not viewable, which is an
    X error, and in a plug-in the host's error handler ends the host. The focus is set
    under a trap instead: it does not take until the window shows, and the next click
    (or the next look at the window's activation) gives it. Message thread. */
class HelperPlug final : public juce::XEmbedComponent
{
public:
    HelperPlug (unsigned long window, bool wantsKeyboardFocus, bool allowResize)
        : juce::XEmbedComponent (window, wantsKeyboardFocus, allowResize), clientWindow (window)
    {
    }

    unsigned long getClientWindow() const noexcept { return clientWindow; }

    /** Hands the keyboard to the helper's window, also when the framework already counts this
        component as focused but the X focus went elsewhere (the window was minimised). */
    void takeKeyboard();

protected:
    void focusGained (FocusChangeType) override;

private:
    unsigned long clientWindow;
};
} // namespace tg::webhost
