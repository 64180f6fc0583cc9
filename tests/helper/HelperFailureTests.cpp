// Runs beside a fake tg-webhost that dies at once.
#include <gtest/gtest.h>
#include "support/MessageLoop.h"
#include "editor/web/WebView.h"

#include <cstdlib>

TEST (HelperFailure, AHelperThatKeepsDyingIsRetriedAFewTimesThenAMessageNamesThePackage)
{
    tg::test::becomeMessageThread();
    const juce::TemporaryFile log ("starts");
    // The fake helper is expected to write one line per start into the log named by this variable,
    // and the count at the end relies on it.
    setenv ("TG_FAKE_HELPER_LOG", log.getFile().getFullPathName().toRawUTF8(), 1);

    {
        tg::WebView view (tg::WebView::Options{}.withNativeIntegrationEnabled());
        view.setSize (400, 300);
        view.goToURL (tg::WebView::getResourceProviderRoot());
        EXPECT_FALSE (view.isShowingFailureMessage());

        // Waiting up to 20 seconds leaves room for every retry to start and die before the message
        // appears.
        ASSERT_TRUE (tg::test::pumpUntil ([&] { return view.isShowingFailureMessage(); }, 20000));
        EXPECT_TRUE (view.getFailureMessage().contains ("libwebkit2gtk-4.1-0")) << view.getFailureMessage();
        // Once the message shows, the view reports -1, meaning no helper is running.
        EXPECT_EQ (view.getHelperProcessId(), -1);

        // No more attempts once the message shows.
        tg::test::pumpFor (1000);
    }

    unsetenv ("TG_FAKE_HELPER_LOG");
    juce::StringArray starts;
    // Trimming first keeps a trailing line break from adding an empty entry to the count of
    // starts.
    starts.addLines (log.getFile().loadFileAsString().trim());
    EXPECT_EQ (starts.size(), 4) << "one start and three retries";
    EXPECT_TRUE (starts[0].contains ("--parent-pid " + juce::String (getpid())));
}
