#include "editor/web/HelperPlug.h"

#include "editor/web/XErrorTrap.h"

namespace tg::webhost
{
void HelperPlug::focusGained (FocusChangeType how)
{
    ScopedXErrorTrap trap;
    juce::XEmbedComponent::focusGained (how);
}

void HelperPlug::takeKeyboard()
{
    // Taking the focus sets the X focus on the editor's own window first: it may be gone already.
    ScopedXErrorTrap trap;
    if (hasKeyboardFocus (false))
        juce::XEmbedComponent::focusGained (focusChangedDirectly);
    else
        grabKeyboardFocus();
}
} // namespace tg::webhost
