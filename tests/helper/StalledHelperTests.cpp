// Beside a fake tg-webhost that starts and then never reads its socket, on an X display
// (the view only sends events while it shows).
#include <gtest/gtest.h>
#include "support/DisplayEnvironment.h"
#include "support/MessageLoop.h"
#include "editor/web/HelperReaper.h"
#include "editor/web/WebView.h"

#include <csignal>
#include <cstdlib>

using tg::test::pumpFor;
using tg::test::pumpUntil;

namespace
{
constexpr double quickMs = 500.0; // far below the seconds a helper used to hold the editor

struct StalledView
{
    StalledView()
    {
        setenv ("TG_FAKE_HELPER_MODE", "stall", 1);
        view = std::make_unique<tg::WebView> (tg::WebView::Options{}.withNativeIntegrationEnabled());
        view->setBounds (0, 0, 400, 300);
        view->addToDesktop (0);
        view->setVisible (true);
        view->goToURL (tg::WebView::getResourceProviderRoot());
        unsetenv ("TG_FAKE_HELPER_MODE");
    }

    ~StalledView()
    {
        view.reset();
        pumpFor (50);
    }

    /** Emits one event and answers how long the call took. */
    double emitTimed (const juce::var& payload)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        view->emitEventIfBrowserIsVisible ("test", payload);
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    std::unique_ptr<tg::WebView> view;
};

juce::var bigPayload()
{
    return juce::String::repeatedString ("x", 64 * 1024);
}

bool processGone (int pid)
{
    return ! juce::File ("/proc/" + juce::String (pid)).exists();
}

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new tg::test::DisplayEnvironment ("tg-stalled"));
} // namespace

TEST (StalledHelper, EventsNeverHoldTheMessageThreadAndThoseItCannotTakeAreCounted)
{
    StalledView s;
    ASSERT_GT (s.view->getHelperProcessId(), 0);

    // Far more than the socket holds, for longer than the helper may stay silent.
    const auto payload = bigPayload();
    double slowest = 0;
    int sent = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 2500;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        slowest = std::max (slowest, s.emitTimed (payload));
        ++sent;
        pumpFor (10);
    }

    EXPECT_LT (slowest, quickMs);
    EXPECT_GT (s.view->getNumDroppedEvents(), 0u);
    EXPECT_LT (s.view->getNumDroppedEvents(), (std::uint64_t) sent) << "the first events fit in the socket";
}

TEST (StalledHelper, EveryEventForAHelperThatIsGoneIsDroppedAndCounted)
{
    StalledView s;
    const int pid = s.view->getHelperProcessId();
    ASSERT_GT (pid, 0);
    ::kill (pid, SIGKILL);

    // Until the message thread hears that the helper ended, the view still sends: the
    // events go nowhere, and each one is counted.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 5000;
    while (s.view->getNumDroppedEvents() == 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        s.view->emitEventIfBrowserIsVisible ("test", 1);
        juce::Thread::sleep (5);
    }
    const auto before = s.view->getNumDroppedEvents();
    ASSERT_GT (before, 0u) << "the dead helper was never noticed";

    for (int i = 0; i < 7; ++i)
        s.view->emitEventIfBrowserIsVisible ("test", i);
    EXPECT_EQ (s.view->getNumDroppedEvents(), before + 7);
}

TEST (StalledHelper, ClosingTheViewDoesNotWaitForTheHelperWhichIsStillReaped)
{
    int pid = -1;
    double closeMs = 0;
    {
        StalledView s;
        pid = s.view->getHelperProcessId();
        ASSERT_GT (pid, 0);
        const auto payload = bigPayload();
        for (int i = 0; i < 20; ++i)
            s.emitTimed (payload); // the writer is now stuck on the full socket

        const auto start = juce::Time::getMillisecondCounterHiRes();
        s.view.reset();
        closeMs = juce::Time::getMillisecondCounterHiRes() - start;
    }
    EXPECT_LT (closeMs, quickMs);
    // It ignores the closed socket, so it is killed once its time to leave is up; no
    // zombie stays behind.
    EXPECT_TRUE (pumpUntil ([&] { return processGone (pid); }, 10000)) << "helper " << pid << " was never reaped";
    EXPECT_TRUE (pumpUntil ([] { return tg::webhost::numHelpersBeingReaped() == 0; }, 10000));
}
