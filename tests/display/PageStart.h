#pragma once

#include <gtest/gtest.h>
#include "support/MessageLoop.h"

namespace tg::test
{
/** How long a page may take to start before the check calls it stuck. A fresh helper, its web
    processes and the page's first render take a few seconds on an idle machine and half a
    minute on a loaded one; a page that never says it is ready waits this long, and a view that
    has given up on its helper ends the wait at once. */
constexpr int pageStartLimitMs = 240000;

/** Waits until the editor's page has said it is ready `count` times in all, or until its web
    view gives up on the helper and says why. */
template <typename Editor>
::testing::AssertionResult pageStarted (Editor& editor, int count = 1)
{
    auto& view = editor.getWebView();
    const bool ready = pumpUntil ([&] { return editor.getReadyCount() >= count || view.isShowingFailureMessage(); }, pageStartLimitMs);
    if (view.isShowingFailureMessage())
        return ::testing::AssertionFailure() << "the view gave up on its page: " << view.getFailureMessage();
    if (! ready)
        return ::testing::AssertionFailure() << "the page never said it was ready (" << editor.getReadyCount() << " of " << count << " times)";
    return ::testing::AssertionSuccess();
}
} // namespace tg::test
