#include "editor/web/HelperPlug.h"

#include "editor/web/XErrorTrap.h"

namespace tg::webhost
{
void HelperPlug::focusGained (FocusChangeType how)
{
    ScopedXErrorTrap trap;
    juce::XEmbedComponent::focusGained (how);
}
} // namespace tg::webhost
