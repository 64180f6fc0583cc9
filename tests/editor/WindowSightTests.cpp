/*
 * Tests windowSight, which judges from a chain of WindowFacts and the current desktop whether the
 * view is on screen, set aside or closed. The chain runs from the view's window up to the root's
 * child, and each fact holds whether the window is mapped, an optional state, a hidden flag and an
 * optional desktop. The cases cover a session with no window manager, a reparenting manager and
 * the standalone's own top-level window.
 */
#include <gtest/gtest.h>
#include "editor/web/WindowSight.h"

#include <vector>

using tg::webhost::WindowFacts;
using tg::webhost::WindowSight;

namespace
{
constexpr long withdrawn = tg::webhost::withdrawnState, normal = tg::webhost::normalState, iconic = tg::webhost::iconicState;

// A window with no state or desktop known, only whether it is mapped.
WindowFacts window (bool mapped) { return { mapped, std::nullopt, false, std::nullopt }; }

// Arguments come in a different order from the aggregate, which is filled as mapped, state,
// hidden, desktop.
WindowFacts topLevel (bool mapped, std::optional<long> state, std::optional<unsigned long> desktop = std::nullopt, bool hidden = false)
{
    return { mapped, state, hidden, desktop };
}
} // namespace

TEST (WindowSight, OnlyAWindowItsOwnerWithdrewOrHidCountsAsClosed)
{
    struct Case
    {
        const char* name;
        std::vector<WindowFacts> chain; // from the view's window up to the root's child
        std::optional<unsigned long> currentDesktop;
        WindowSight expected;
    };
    // An unmapped window is set aside only when its top-level is iconic, is on a desktop other
    // than the current one, or is marked hidden. It counts as closed when it is withdrawn, on all
    // desktops, when no desktop is known, or when the unmapped window sits below a minimised
    // top-level.
    const Case cases[] = {
        // No window manager: the root's child is the top-level window.
        { "every window mapped", { window (true), window (true) }, std::nullopt, WindowSight::onScreen },
        { "a host with no manager closes its plug-in window", { window (true), window (false) }, std::nullopt, WindowSight::closed },
        { "a host hides the widget that holds the editor", { window (true), window (false), window (true) }, std::nullopt, WindowSight::closed },
        // A reparenting manager: the client top-level sits in the manager's frame.
        { "a framed window on screen", { window (true), topLevel (true, normal, 0), window (true) }, 0, WindowSight::onScreen },
        { "minimised: the manager unmaps its frame", { window (true), topLevel (true, iconic, 0), window (false) }, 0, WindowSight::setAside },
        { "minimised: the manager unmaps the window too", { window (true), topLevel (false, iconic, 0), window (false) }, 0, WindowSight::setAside },
        { "on another desktop: the manager unmaps its frame", { window (true), topLevel (true, normal, 1), window (false) }, 0, WindowSight::setAside },
        { "on another desktop: the manager unmaps the window", { window (true), topLevel (false, normal, 1) }, 0, WindowSight::setAside },
        { "hidden as the manager says", { topLevel (false, normal, 0, true) }, 0, WindowSight::setAside },
        { "the host withdraws its framed window", { window (true), topLevel (false, normal, 0), window (false) }, 0, WindowSight::closed },
        { "the manager has marked it withdrawn", { window (true), topLevel (false, withdrawn, 1), window (false) }, 0, WindowSight::closed },
        { "withdrawn while shown on every desktop", { topLevel (false, normal, tg::webhost::allDesktops) }, 0, WindowSight::closed },
        { "withdrawn, with no desktops known", { topLevel (false, normal, 1) }, std::nullopt, WindowSight::closed },
        { "a host hides a widget inside a minimised window", { window (false), topLevel (true, iconic, 0), window (false) }, 0, WindowSight::closed },
        // The editor's own top-level window, as in the standalone program.
        { "the standalone minimised", { topLevel (false, iconic, 0) }, 0, WindowSight::setAside },
        { "the standalone shown", { topLevel (true, normal, 0) }, 0, WindowSight::onScreen },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (tg::webhost::windowSight (c.chain, c.currentDesktop), c.expected);
    }
}
