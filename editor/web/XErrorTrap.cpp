// The framework's X11 declarations are only visible with this switch, and only here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/web/XErrorTrap.h"

#include <dlfcn.h>

namespace tg::webhost
{
namespace
{
using Handler = int (*) (::Display*, XErrorEvent*);
using SetHandler = Handler (*) (Handler);

int ignoreError (::Display*, XErrorEvent*)
{
    return 0;
}

::Display* frameworkDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

//==============================================================================
// Core protocol request codes of the calls a drag makes on the other program's windows:
// reading its type list or drop awareness, sending it the drag messages, answering its
// selection request, finding the window under the pointer.
enum RequestCode : unsigned char
{
    changeProperty = 18,
    getProperty = 20,
    listProperties = 21,
    convertSelection = 24,
    sendEvent = 25,
    queryPointer = 38
};

bool isDragAndDropCasualty (const XErrorEvent& e)
{
    if (e.error_code != BadWindow)
        return false;
    switch (e.request_code)
    {
        case changeProperty: case getProperty: case listProperties:
        case convertSelection: case sendEvent: case queryPointer:
            return true;
        default:
            return false;
    }
}

struct FilterState
{
    int users = 0;
    bool inChain = false;          // ours is Xlib's handler, or one that another handler hands on to
    Handler chained = nullptr;     // the handler in place before ours
    ::Display* display = nullptr; // only the framework's own connection is filtered
};

FilterState& filterState()
{
    static FilterState state;
    return state;
}

int filterDragAndDropErrors (::Display* dpy, XErrorEvent* e)
{
    const auto& state = filterState();
    if (dpy == state.display && e != nullptr && isDragAndDropCasualty (*e))
        return 0;
    return state.chained != nullptr ? state.chained (dpy, e) : 0;
}

/** Xlib's own setter, straight from the library while it is loaded: the handler is the
    whole process's, and must be given back even after the framework has let go of its
    X connection and its table of X functions. */
SetHandler xlibSetErrorHandler()
{
    void* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (lib == nullptr)
        return nullptr;
    auto* set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler"));
    dlclose (lib); // the framework's own handle keeps the library loaded
    return set;
}
} // namespace

bool isWindowSystemAlive()
{
    return frameworkDisplay() != nullptr;
}

//==============================================================================
ScopedXErrorTrap::ScopedXErrorTrap()
{
    auto* dpy = frameworkDisplay();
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

//==============================================================================
DragAndDropErrorFilter::DragAndDropErrorFilter()
{
    // The standalone's framework handler already swallows every error.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        return;

    auto& state = filterState();
    if (state.users == 0)
    {
        auto* dpy = frameworkDisplay();
        if (dpy == nullptr)
            return;
        if (! state.inChain)
        {
            const auto set = xlibSetErrorHandler();
            if (set == nullptr)
                return;
            state.chained = set (filterDragAndDropErrors);
            state.inChain = true;
        }
        state.display = dpy;
    }
    ++state.users;
    installed = true;
}

DragAndDropErrorFilter::~DragAndDropErrorFilter()
{
    auto& state = filterState();
    if (! installed || --state.users > 0)
        return;

    // Errors of a drag that just ended are still filtered.
    if (auto* dpy = frameworkDisplay(); dpy != nullptr && dpy == state.display)
        juce::X11Symbols::getInstance()->xSync (dpy, False);

    const auto set = xlibSetErrorHandler();
    if (set == nullptr)
        return; // libX11 is gone, and with it every caller of the handler
    const auto current = set (state.chained);
    if (current != filterDragAndDropErrors)
    {
        // Someone put a handler over ours and may hand errors on to it: leave both in
        // place, still filtering, and use it again for the next editor.
        set (current);
        return;
    }
    state.inChain = false;
    state.chained = nullptr;
    state.display = nullptr;
}
} // namespace tg::webhost
