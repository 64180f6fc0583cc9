#pragma once

#include "editor/web/WindowSight.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tg::webhost
{
/** The component and every parent up to its window are visible, and it has a window. The
    framework's own `isShowing` also asks whether that window is minimised, which says nothing
    about whether the page in it is still wanted. */
bool isShownInItsWindow (const juce::Component& component);

/** How the component's window stands on the display. A plug-in's editor lives in a window of
    the host's: a host that closes that window and keeps the editor withdraws its own window,
    and the editor stays "showing" as far as the framework knows; a minimised window, or one on
    another desktop, is only set aside. A component that is not shown in its window counts as
    closed; one without a window of its own on the X display (or without a display) as on
    screen when it is shown. Message thread. */
WindowSight sightOf (const juce::Component& component);

/** Where the X keyboard focus is, as seen from the component's window. */
struct KeyboardWhereabouts
{
    bool inTopLevel = false; // in the top-level window that holds the component (the host's window, in a plug-in)
    bool inWindow = false;   // in `window` or a window inside it
};

/** Where the keyboard focus is, for the component and one window embedded in it. Message thread. */
KeyboardWhereabouts keyboardWhereabouts (const juce::Component& component, unsigned long window);
} // namespace tg::webhost
