// The framework's X11 declarations are only visible with this switch.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/web/WindowOnScreen.h"
#include "editor/web/XErrorTrap.h"

#include <algorithm>

namespace tg::webhost
{
namespace
{
using juce::XWindowSystemUtilities::Atoms;
using juce::XWindowSystemUtilities::GetXProperty;

// Far deeper than any host nests its windows; a broken tree cannot keep the walk going.
constexpr std::size_t deepest = 64;

::Display* displayOf (const juce::Component& component, ::Window& window)
{
    // The peer's native handle is the X window id; with no peer the window stays 0 and the
    // function returns null, so a null display also means there is no X window to ask about.
    auto* peer = component.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    window = peer != nullptr ? (::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    return window != 0 ? display : nullptr;
}

::Window parentOf (::Display* display, ::Window window, ::Window& root)
{
    ::Window parent = 0, * children = nullptr;
    unsigned int count = 0;
    auto* x = juce::X11Symbols::getInstance();
    // XQueryTree returns 0 when the query fails, for instance on a window that no longer exists,
    // and that is reported as parent 0.
    if (x->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return 0;
    // Only the parent and root are wanted, so the child list Xlib allocated is freed straight
    // away.
    if (children != nullptr)
        x->xFree (children);
    return parent;
}

/** The window and its ancestors below the root, the window first; empty when one is gone. */
std::vector<::Window> chainOf (::Display* display, ::Window window)
{
    std::vector<::Window> chain;
    ::Window root = 0;
    // For a window A inside B, where B is a child of the root: A is pushed, its parent B is not
    // the root; B is pushed, its parent is the root, so the result is [A, B]. A failed query, or
    // more than 64 levels, gives an empty chain.
    while (window != 0 && chain.size() < deepest)
    {
        chain.push_back (window);
        const auto parent = parentOf (display, window, root);
        if (parent == 0)
            return {};
        if (parent == root)
            return chain;
        window = parent;
    }
    return {};
}

std::optional<long> longProperty (::Display* display, ::Window window, const char* name, Atom type)
{
    // An atom that was never interned cannot name a property on any window, so the server is not
    // asked.
    const auto atom = Atoms::getIfExists (display, name);
    if (atom == None)
        return std::nullopt;
    GetXProperty prop (display, window, atom, 0, 1, false, type);
    // Xlib hands format-32 data back as an array of long, so the first item fills exactly one
    // long.
    if (! prop.success || prop.actualFormat != 32 || prop.numItems < 1 || prop.data == nullptr)
        return std::nullopt;
    long value = 0;
    std::memcpy (&value, prop.data, sizeof (value));
    return value;
}

bool hasHiddenState (::Display* display, ::Window window)
{
    const auto stateAtom = Atoms::getIfExists (display, "_NET_WM_STATE");
    const auto hidden = Atoms::getIfExists (display, "_NET_WM_STATE_HIDDEN");
    if (stateAtom == None || hidden == None)
        return false;
    // Reads up to 64 items of the state list; a window without the property fails and counts as
    // not hidden.
    GetXProperty prop (display, window, stateAtom, 0, 64, false, XA_ATOM);
    if (! prop.success || prop.actualFormat != 32 || prop.data == nullptr)
        return false;
    const auto* atoms = reinterpret_cast<const long*> (prop.data);
    return std::find (atoms, atoms + prop.numItems, (long) hidden) != atoms + prop.numItems;
}

WindowFacts factsOf (::Display* display, ::Window window)
{
    WindowFacts facts;
    XWindowAttributes attributes {};
    // A failed attribute query counts the window as unmapped.
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
        facts.mapped = false;
    else
        facts.mapped = attributes.map_state != IsUnmapped;

    // WM_STATE's property type is the WM_STATE atom itself, and only windows the manager looks
    // after carry it, so the hidden and desktop facts are read for those windows alone.
    const auto wmState = Atoms::getIfExists (display, "WM_STATE");
    if (wmState != None)
        facts.wmState = longProperty (display, window, "WM_STATE", wmState);
    if (facts.wmState.has_value())
    {
        facts.hiddenByManager = hasHiddenState (display, window);
        // Keeping the low 32 bits makes a desktop read back as -1 in a 64-bit long compare equal
        // to allDesktops.
        if (const auto desktop = longProperty (display, window, "_NET_WM_DESKTOP", XA_CARDINAL))
            facts.desktop = (unsigned long) *desktop & 0xffffffffUL;
    }
    return facts;
}
} // namespace

bool isShownInItsWindow (const juce::Component& component)
{
    // Any hidden component on the way up hides this one, whatever its own flag says.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return component.getTopLevelComponent()->isOnDesktop();
}

WindowSight sightOf (const juce::Component& component)
{
    // No display or no X window means nothing more can be learned, so a component shown in its
    // window counts as on screen.
    if (! isShownInItsWindow (component))
        return WindowSight::closed;
    ::Window window = 0;
    auto* display = displayOf (component, window);
    if (display == nullptr)
        return WindowSight::onScreen;

    // The host may destroy its window, and ours with it, before the editor hears of it.
    ScopedXErrorTrap trap;
    XWindowAttributes attributes {};
    // A failing query means our window is gone, which the trap keeps from reaching the process's
    // handler.
    if (juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) == 0)
        return WindowSight::closed;
    // Viewable: mapped, and so is every window above it.
    if (attributes.map_state == IsViewable)
        return WindowSight::onScreen;

    std::vector<WindowFacts> chain;
    for (const auto w : chainOf (display, window))
        chain.push_back (factsOf (display, w));
    // An empty chain means some window on the way up vanished or the tree ran too deep, and either
    // case is treated as closed.
    if (chain.empty())
        return WindowSight::closed;

    std::optional<unsigned long> currentDesktop;
    const auto root = juce::X11Symbols::getInstance()->xDefaultRootWindow (display);
    // Without this, windowSight cannot judge "on another desktop" and never reports it.
    if (const auto desktop = longProperty (display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL))
        currentDesktop = (unsigned long) *desktop & 0xffffffffUL;
    return windowSight (chain, currentDesktop);
}

KeyboardWhereabouts keyboardWhereabouts (const juce::Component& component, unsigned long embedded)
{
    ::Window window = 0;
    auto* display = displayOf (component, window);
    if (display == nullptr)
        return {};

    ScopedXErrorTrap trap;
    ::Window focus = 0;
    int revert = 0;
    juce::X11Symbols::getInstance()->xGetInputFocus (display, &focus, &revert);
    // Focus that is on no window, or follows the pointer, lies in neither window, so both answers
    // stay false.
    if (focus == None || focus == PointerRoot)
        return {};
    const auto focusChain = chainOf (display, focus);
    const auto ownChain = chainOf (display, window);
    if (focusChain.empty() || ownChain.empty())
        return {};

    KeyboardWhereabouts where;
    // The root's child: the host's top-level window, or the manager's frame around it.
    where.inTopLevel = focusChain.back() == ownChain.back();
    where.inWindow = embedded != 0 && std::find (focusChain.begin(), focusChain.end(), (::Window) embedded) != focusChain.end();
    return where;
}
} // namespace tg::webhost
