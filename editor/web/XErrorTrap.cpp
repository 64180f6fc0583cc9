// The framework's X11 declarations are only visible with this switch, and only here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/web/XErrorTrap.h"

namespace tg::webhost
{
namespace
{
int ignoreError (::Display*, XErrorEvent*)
{
    return 0;
}

using Handler = int (*) (::Display*, XErrorEvent*);
} // namespace

bool isWindowSystemAlive()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr && windowSystem->getDisplay() != nullptr;
}

ScopedXErrorTrap::ScopedXErrorTrap()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* dpy = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (dpy == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    x->xSync (dpy, False); // errors of earlier requests still go to their own handler
    display = dpy;
    previousHandler = reinterpret_cast<void*> (x->xSetErrorHandler (ignoreError));
}

ScopedXErrorTrap::~ScopedXErrorTrap()
{
    if (display == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    x->xSync (static_cast<::Display*> (display), False);
    x->xSetErrorHandler (reinterpret_cast<Handler> (previousHandler));
}
} // namespace tg::webhost
