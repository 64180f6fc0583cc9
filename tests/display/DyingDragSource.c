/* A drag source that closes mid-drag: it offers a file to a window the way a file manager
   does (XdndEnter in the version the target announces, with its type list, then
   XdndPosition), then destroys its own window and quits before the target has answered.
   Usage: DyingDragSource <target window> <x> <y> */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdlib.h>

static void sendDnd (Display* d, Window target, const char* type, long l1, long l2, long l3, long l4, Window source)
{
    XEvent e = { 0 };
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = XInternAtom (d, type, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long) source;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent (d, target, False, NoEventMask, &e);
}

int main (int argc, char** argv)
{
    if (argc < 4)
        return 2;
    Display* d = XOpenDisplay (NULL);
    if (d == NULL)
        return 1;
    const Window target = (Window) strtoul (argv[1], NULL, 0);
    const long x = atol (argv[2]), y = atol (argv[3]);

    const Window source = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 10, 10, 0, 0, 0);
    /* More than three types: the target has to read the whole list from this window. */
    Atom types[4] = { XInternAtom (d, "text/uri-list", False), XInternAtom (d, "text/plain", False),
                      XInternAtom (d, "UTF8_STRING", False), XInternAtom (d, "STRING", False) };
    XChangeProperty (d, source, XInternAtom (d, "XdndTypeList", False), XA_ATOM, 32, PropModeReplace,
                     (const unsigned char*) types, 4);
    XSetSelectionOwner (d, XInternAtom (d, "XdndSelection", False), source, CurrentTime);

    sendDnd (d, target, "XdndEnter", (3L << 24) | 1, (long) types[0], (long) types[1], (long) types[2], source);
    sendDnd (d, target, "XdndPosition", 0, (x << 16) | y, CurrentTime, (long) XInternAtom (d, "XdndActionCopy", False), source);
    XSync (d, False);

    XDestroyWindow (d, source);
    XCloseDisplay (d);
    return 0;
}
