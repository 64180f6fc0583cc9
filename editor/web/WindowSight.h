#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace tg::webhost
{
/** How a view's window stands on the X display. */
enum class WindowSight
{
    onScreen, // it and every window above it are mapped
    setAside, // the window manager took its top-level window off the screen: minimised, or on another desktop
    closed    // its owner withdrew it (a host that closes its plug-in window and keeps the editor), or hid a window around it
};

/** One window on the way from the view's own window up to the root, as X reports it. */
struct WindowFacts
{
    bool mapped = true;                  // the window itself is mapped (it may still be unviewable)
    std::optional<long> wmState;         // WM_STATE's state, on a top-level window that the manager looks after
    bool hiddenByManager = false;        // _NET_WM_STATE holds _NET_WM_STATE_HIDDEN
    std::optional<unsigned long> desktop; // _NET_WM_DESKTOP
};

/** ICCCM's WM_STATE values. */
constexpr long withdrawnState = 0, normalState = 1, iconicState = 3;
/** A _NET_WM_DESKTOP of this value shows the window on every desktop. */
constexpr unsigned long allDesktops = 0xffffffffUL;

/** How the window stands, from the chain of windows from the view's own (first) up to the
    root's child (last). The top-level window is the lowest one that the manager marked with
    WM_STATE, or the root's child when there is no manager. The first unmapped window in the
    chain says who took the view off the screen: one below the top-level was hidden by the
    window's owner; the top-level itself was withdrawn by its owner unless the manager marks it
    iconic, hidden or on another desktop; one above it (a manager's frame) was unmapped by the
    manager. `currentDesktop` is the root's _NET_CURRENT_DESKTOP. */
inline WindowSight windowSight (const std::vector<WindowFacts>& chain, std::optional<unsigned long> currentDesktop)
{
    std::size_t unmapped = 0;
    while (unmapped < chain.size() && chain[unmapped].mapped)
        ++unmapped;
    if (unmapped == chain.size())
        return WindowSight::onScreen;

    std::size_t topLevel = 0;
    while (topLevel + 1 < chain.size() && ! chain[topLevel].wmState.has_value())
        ++topLevel;

    if (unmapped < topLevel)
        return WindowSight::closed;
    if (unmapped > topLevel)
        return WindowSight::setAside;

    const auto& window = chain[topLevel];
    if (window.wmState == iconicState || window.hiddenByManager)
        return WindowSight::setAside;
    const bool elsewhere = window.wmState == normalState && window.desktop.has_value() && currentDesktop.has_value()
                           && *window.desktop != allDesktops && *window.desktop != *currentDesktop;
    return elsewhere ? WindowSight::setAside : WindowSight::closed;
}
} // namespace tg::webhost
