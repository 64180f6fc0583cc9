/*
 * Checks the editor's window geometry: how scaledLength rounds the 1440 x 1022 design size, the
 * limits set on the constrainer, and how the web view and drag bar split the window at each size.
 * Without a helper process the web view shows a failure message, and the processor must still run
 * after the editor closes.
 */
#include <gtest/gtest.h>
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "editor/ThimbleGrooveEditor.h"

#include <cmath>

using tg::test::makeProcessor;

// Headless: no helper sits beside this test program, so the web view shows its message
// instead of a page; the window geometry does not depend on the page.

TEST (EditorGeometry, SizeLimitsComeFromTheDesignSize)
{
    struct Case
    {
        float factor;
        int width, height;
    };
    // Each factor scales 1440 and 1022, rounded to nearest: 1440 × 0.8333 ≈ 1199.95 → 1200 and
    // 1022 × 0.8333 ≈ 851.6 → 852.
    const Case cases[] = { { 0.8333f, 1200, 852 }, { 0.6f, 864, 613 }, { 2.0f, 2880, 2044 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (ThimbleGrooveEditor::scaledLength (1440, c.factor), c.width) << c.factor;
        EXPECT_EQ (ThimbleGrooveEditor::scaledLength (1022, c.factor), c.height) << c.factor;
    }
    EXPECT_EQ (ThimbleGrooveEditor::scaledLength (5, 0.5f), 2); // ties go to the even neighbour
    EXPECT_EQ (ThimbleGrooveEditor::scaledLength (7, 0.5f), 4);
}

TEST (EditorGeometry, WebViewAndDragBarShareTheWindowAtEveryScale)
{
    tg::test::becomeMessageThread();
    auto processor = makeProcessor();
    ThimbleGrooveEditor editor (*processor);

    // Opens at the 0.8333 size and may be resized between the 0.6 and 2.0 sizes from the first
    // test.
    EXPECT_EQ (editor.getWidth(), 1200);
    EXPECT_EQ (editor.getHeight(), 852);

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 864);
    EXPECT_EQ (constrainer->getMinimumHeight(), 613);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2880);
    EXPECT_EQ (constrainer->getMaximumHeight(), 2044);
    EXPECT_TRUE (editor.isResizable());

    struct Case
    {
        int width, height;
        float scale;
        int bar;
    };
    // The scale is the smaller of width/1440 and height/1022, e.g. 864 x 613 gives 613/1022 ≈
    // 0.5998, under 0.6. The bar is 34 at scale 1, scaled and rounded, e.g. 34 × 0.8333 ≈ 28.3 →
    // 28.
    const Case cases[] = {
        { 1200, 852, 1200.0f / 1440.0f, 28 },
        { 1000, 1022, 1000.0f / 1440.0f, 24 },
        { 864, 613, 613.0f / 1022.0f, 20 },
        { 2880, 2044, 2.0f, 68 },
        { 1440, 1022, 1.0f, 34 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor.setSize (c.width, c.height);
        EXPECT_FLOAT_EQ (editor.getScale(), c.scale);
        EXPECT_EQ (editor.getDragBarBounds(), juce::Rectangle<int> (0, c.height - c.bar, c.width, c.bar));
        EXPECT_EQ (editor.getWebView().getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height - c.bar));
    }
}

TEST (EditorGeometry, AMissingHelperLeavesAMessageAndTheProcessorWorking)
{
    tg::test::becomeMessageThread();
    auto processor = makeProcessor();
    {
        ThimbleGrooveEditor editor (*processor);
        EXPECT_TRUE (editor.getWebView().isShowingFailureMessage());
        EXPECT_TRUE (editor.getWebView().getFailureMessage().contains ("tg-webhost"));
        EXPECT_EQ (editor.getWebView().getHelperProcessId(), -1);
    }
    // After the editor is destroyed, the processor still prepares and processes a block.
    processor->prepareToPlay (48000.0, 256);
    tg::test::runConstantBlock (*processor, 256, { 0.5f, 0.5f });
}
