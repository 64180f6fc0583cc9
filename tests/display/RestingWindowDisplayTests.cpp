// Runs on an X display (see with-xvfb.sh). A window of the framework that has nothing left to
// paint lets the message loop sleep, and still paints what it is asked to paint afterwards.
#include <gtest/gtest.h>
#include "support/DisplayEnvironment.h"
#include "support/MessageLoop.h"

using tg::test::pumpUntil;

namespace
{
constexpr int waitLimitMs = 30000; // only reached when something is broken

[[maybe_unused]] auto* const display = ::testing::AddGlobalTestEnvironment (new tg::test::DisplayEnvironment ("tg-resting-display"));

struct CountingWindow : juce::Component
{
    int paints = 0;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkslategrey);
    }
};

/** Messages the loop handles over one second, the loop sleeping between them. */
int messagesOverASecond()
{
    int handled = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (juce::dispatchNextMessageOnSystemQueue (true))
            ++handled;
        else
            juce::Thread::sleep (1);
    }
    return handled;
}

/** Runs the loop until a second goes by in which it handles at most a few messages. */
bool untilQuiet()
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + waitLimitMs;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
        if (messagesOverASecond() <= 3)
            return true;
    return false;
}

struct ShownWindow
{
    ShownWindow()
    {
        window.setOpaque (true);
        window.setSize (320, 200);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
    }
    ~ShownWindow() { window.removeFromDesktop(); }
    CountingWindow window;
};
} // namespace

TEST (RestingWindow, AWindowWithNothingToPaintLetsTheMessageLoopSleep)
{
    ShownWindow shown;
    ASSERT_TRUE (pumpUntil ([&] { return shown.window.paints > 0; }, waitLimitMs));
    // The framework paints at the display's rate; a window at rest must not wake it that often.
    EXPECT_TRUE (untilQuiet());
}

TEST (RestingWindow, ARestingWindowPaintsWhatItIsAskedToAndRestsAgain)
{
    ShownWindow shown;
    ASSERT_TRUE (pumpUntil ([&] { return shown.window.paints > 0; }, waitLimitMs));
    ASSERT_TRUE (untilQuiet());

    for (int round = 0; round < 2; ++round)
    {
        const int before = shown.window.paints;
        shown.window.repaint();
        EXPECT_TRUE (pumpUntil ([&] { return shown.window.paints > before; }, waitLimitMs)) << "round " << round;
        EXPECT_TRUE (untilQuiet()) << "round " << round;
    }
}
