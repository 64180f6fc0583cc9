// The framework's X11 declarations are only visible with this switch.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/web/WindowOnScreen.h"
#include "editor/web/XErrorTrap.h"

namespace tg::webhost
{
bool isOnScreen (const juce::Component& component)
{
    if (! component.isShowing())
        return false;
    auto* peer = component.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (peer == nullptr || display == nullptr)
        return true;

    XWindowAttributes attributes {};
    bool known = false;
    {
        // The host may destroy its window, and ours with it, before the editor hears of it.
        ScopedXErrorTrap trap;
        known = juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                                                       &attributes) != 0;
    }
    // Viewable: mapped, and so is every window above it.
    return known && attributes.map_state == IsViewable;
}
} // namespace tg::webhost
