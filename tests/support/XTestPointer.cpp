/*
 * Opens the default X display once and keeps it only when the server has XTest; otherwise every
 * action does nothing. Each action sends one fake event and calls XSync, so the server has handled
 * it before the call returns.
 */
#include "support/XTestPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tg::test
{
namespace
{
Display* asDisplay (void* d) { return static_cast<Display*> (d); }
} // namespace

XTestPointer::XTestPointer()
{
    Display* d = XOpenDisplay (nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (d != nullptr && ! XTestQueryExtension (d, &event, &error, &major, &minor))
    {
        XCloseDisplay (d);
        d = nullptr;
    }
    display = d;
}

XTestPointer::~XTestPointer()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

void XTestPointer::moveTo (int x, int y)
{
    if (display == nullptr)
        return;
    // Screen -1 moves the pointer on the screen it is already on.
    XTestFakeMotionEvent (asDisplay (display), -1, x, y, CurrentTime);
    XSync (asDisplay (display), False);
}

void XTestPointer::press()
{
    if (display == nullptr)
        return;
    // Button 1 is the left button; True presses it and False releases it.
    XTestFakeButtonEvent (asDisplay (display), 1, True, CurrentTime);
    XSync (asDisplay (display), False);
}

void XTestPointer::release()
{
    if (display == nullptr)
        return;
    XTestFakeButtonEvent (asDisplay (display), 1, False, CurrentTime);
    XSync (asDisplay (display), False);
}
} // namespace tg::test
