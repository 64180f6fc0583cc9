// Runs on an X display (see with-xvfb.sh), as a plug-in's process: the framework installs no
// X error handler of its own, and a host's handler typically ends the host on any error.
#include <gtest/gtest.h> // ahead of the X headers, whose macros clash with its names
// The framework's X11 declarations are only visible with this switch, and only here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/DisplayEnvironment.h"
#include "support/MessageLoop.h"
#include "editor/web/HelperPlug.h"

#include <functional>
#include <vector>

using tg::test::pumpFor;
using tg::test::pumpUntil;

namespace
{
constexpr int limitMs = 20000; // only reached when something is broken

std::vector<XErrorEvent> errorsSeen;

int recordError (::Display*, XErrorEvent* e)
{
    errorsSeen.push_back (*e);
    return 0;
}

/** Stands in for a host's error handler: it records what would have ended the host. */
struct HostErrorHandler
{
    HostErrorHandler()
    {
        errorsSeen.clear();
        previous = juce::X11Symbols::getInstance()->xSetErrorHandler (recordError);
    }
    ~HostErrorHandler() { juce::X11Symbols::getInstance()->xSetErrorHandler (previous); }

    XErrorHandler previous = nullptr;
};

::Display* display()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

/** The helper's window as it is before the helper shows it: an XEmbed client that has not
    asked to be mapped. */
::Window unmappedClient()
{
    auto* x = juce::X11Symbols::getInstance();
    auto* dpy = display();
    XSetWindowAttributes attributes {};
    const auto window = x->xCreateWindow (dpy, x->xDefaultRootWindow (dpy), 0, 0, 300, 200, 0, CopyFromParent,
                                          InputOutput, nullptr, 0, &attributes);
    const auto xembedInfo = x->xInternAtom (dpy, "_XEMBED_INFO", False);
    const long info[2] = { 0, 0 }; // protocol version 0, not mapped
    x->xChangeProperty (dpy, window, xembedInfo, xembedInfo, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*> (info), 2);
    x->xSync (dpy, False);
    return window;
}

/** The editor's window with the helper's unmapped window embedded, clicked before the
    helper shows it: the X errors that reached the host's handler. */
template <typename Plug>
std::vector<XErrorEvent> errorsOfAnEarlyClick (const std::function<void (Plug&)>& takeFocus = [] (Plug& p) { p.grabKeyboardFocus(); })
{
    juce::Component editor;
    editor.setWantsKeyboardFocus (true);
    editor.setBounds (0, 0, 300, 200);
    editor.addToDesktop (0);
    editor.setVisible (true);
    // The editor's window has the focus, as after a click on it.
    const bool focused = pumpUntil ([&] {
        editor.grabKeyboardFocus();
        pumpFor (50);
        return editor.getPeer() != nullptr && editor.getPeer()->isFocused();
    }, limitMs);
    if (! focused)
        ADD_FAILURE() << "the editor's window never took the focus";

    const auto client = unmappedClient();
    HostErrorHandler host;
    {
        auto plug = std::make_unique<Plug> ((unsigned long) client, true, false);
        editor.addAndMakeVisible (*plug);
        plug->setBounds (editor.getLocalBounds());
        pumpFor (300);

        takeFocus (*plug); // the click lands on the page's place
        juce::X11Symbols::getInstance()->xSync (display(), False);
        pumpFor (300);
        editor.removeChildComponent (plug.get());
    }
    juce::X11Symbols::getInstance()->xDestroyWindow (display(), client);
    juce::X11Symbols::getInstance()->xSync (display(), False);
    return errorsSeen;
}

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new tg::test::DisplayEnvironment ("tg-helper-plug"));
} // namespace

TEST (HelperPlug, TheFrameworksOwnEmbeddingEndsTheHostWhenClickedBeforeTheHelperShows)
{
    // Shows that the scene below reaches the fault: focus set on a window that is not viewable.
    ASSERT_FALSE (juce::JUCEApplicationBase::isStandaloneApp());
    const auto errors = errorsOfAnEarlyClick<juce::XEmbedComponent>();
    ASSERT_FALSE (errors.empty());
    EXPECT_EQ (errors.front().error_code, BadMatch);
    EXPECT_EQ (errors.front().request_code, 42); // SetInputFocus
}

TEST (HelperPlug, AClickBeforeTheHelperShowsItsWindowLeavesTheHostRunning)
{
    ASSERT_FALSE (juce::JUCEApplicationBase::isStandaloneApp());
    EXPECT_TRUE (errorsOfAnEarlyClick<tg::webhost::HelperPlug>().empty());
}

TEST (HelperPlug, TheKeyboardGivenOnActivationBeforeTheHelperShowsItsWindowLeavesTheHostRunning)
{
    ASSERT_FALSE (juce::JUCEApplicationBase::isStandaloneApp());
    // Taken once, then again while the framework already counts the plug as focused.
    EXPECT_TRUE (errorsOfAnEarlyClick<tg::webhost::HelperPlug> ([] (tg::webhost::HelperPlug& plug) {
        plug.takeKeyboard();
        plug.takeKeyboard();
    }).empty());
}
