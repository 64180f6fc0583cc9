#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tg::webhost
{
/** Whether the component can be seen: it is showing, and its window and every window above it
    are mapped. A plug-in's editor lives in a window of the host's: a host that closes that window
    and keeps the editor unmaps its own window, and the editor's stays "showing" as far as the
    framework knows. A component without a window of its own on the X display (or without a
    display) counts as seen when it is showing. Message thread. */
bool isOnScreen (const juce::Component& component);
} // namespace tg::webhost
