/*
 * Tests the bar that saves the current export on a click and hands it to the desktop as a file on
 * a drag. The Bar fixture builds a DragBar whose hooks report a held ExportSlot and a scale, count
 * saves and writes, write the payload into a numbered temporary subfolder and record each started
 * drag's address and finished callback, so a test can end drags in any order. Mouse tests call
 * mouseDown, mouseDrag and mouseUp by hand; paint tests render the bar into an image and compare
 * pixels with colours blended as the software renderer blends.
 */
#include <gtest/gtest.h>
#include "editor/DragBar.h"
#include "support/TempFolder.h"

#include <cmath>

using namespace tg;
using namespace tg::test;

namespace
{
// Holds the GUI initialiser, the state every hook reads or changes and the bar itself; writeFails
// and startRefused let a test make the write or the desktop start fail.
struct Bar
{
    // Declared first and the bar last, so GUI support is up before the DragBar is built and still
    // up while it is destroyed, members being destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI gui;
    ExportSlot slot;
    float scale = 1.0f;
    int saves = 0;
    int writes = 0;
    bool writeFails = false;
    bool startRefused = false;
    TempFolder t { "tg-dragbar" };
    juce::StringArray started;                 // addresses handed to the desktop
    std::vector<std::function<void()>> ends;   // each started drag's "finished"
    std::unique_ptr<DragBar> bar;

    Bar()
    {
        DragBar::Hooks hooks;
        // Returns a reference to the member, so a test that changes slot after construction
        // changes what the bar sees on its next press or paint.
        hooks.currentExport = [this]() -> const ExportSlot& { return slot; };
        hooks.scale = [this] { return scale; };
        hooks.save = [this] { ++saves; };
        // Each write goes into its own folder named from the write count, drag-1, drag-2 and so
        // on, so a test can find one press's file by name; the base64 text is written as it is.
        hooks.writeFile = [this] (const ExportSlot& s) -> std::optional<juce::File>
        {
            ++writes;
            if (writeFails)
                return std::nullopt;
            auto f = t.folder ("drag-" + juce::String (writes)).getChildFile (s.filename);
            f.replaceWithText (s.base64);
            return f;
        };
        // A refused start returns false before keeping the callback, so no finished call can ever
        // arrive for that press.
        hooks.startDrag = [this] (const juce::String& address, juce::Component&, std::function<void()> finished)
        {
            if (startRefused)
                return false;
            started.add (address);
            ends.push_back (std::move (finished));
            return true;
        };
        bar = std::make_unique<DragBar> (hooks);
        // The paint tests read pixels of this 1440 by 34 layout, and the press at y 17 falls on
        // its middle row.
        bar->setBounds (0, 0, 1440, 34);
    }

    // The event is at `at` with `down` as its mouse-down position, and counts as dragged since the
    // press only when the two differ.
    juce::MouseEvent event (juce::Point<float> down, juce::Point<float> at)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 bar.get(), bar.get(), now, down, now, 1, down != at);
    }

    /** Press at (100, 17), move by `dx` in steps of one pixel, release there. */
    void gesture (int dx)
    {
        const juce::Point<float> down (100.0f, 17.0f);
        bar->mouseDown (event (down, down));
        // One event per pixel, so a bar that wrote or started on every movement would be caught by
        // the counts; with dx 0 the press is followed straight by the release.
        for (int i = 1; i <= dx; ++i)
            bar->mouseDrag (event (down, down + juce::Point<float> ((float) i, 0.0f)));
        bar->mouseUp (event (down, down + juce::Point<float> ((float) dx, 0.0f)));
    }

    // An empty slot is the no-export state; this fills it with a short name and payload.
    void holdExport() { slot = { "groove.mid", "TVRoZA==" }; }
};

// The size is set first so the layout matches the width and height under test; the image starts
// fully transparent and the bar is drawn with its children.
juce::Image paintBar (Bar& b, int width = 1440, int height = 34)
{
    b.bar->setSize (width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    b.bar->paintEntireComponent (g, false);
    return image;
}

/** `over` painted over an opaque `under`, as the software renderer blends. */
juce::Colour over (juce::Colour under, juce::Colour top) { return under.overlaidWith (top); }

// Only red, green and blue are compared, as every colour checked is blended over an opaque
// background; the tolerance absorbs rounding in gradients and blending.
void expectNear (juce::Colour actual, juce::Colour expected, const juce::String& what, int tolerance = 2)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << what;
}
} // namespace

TEST (DragBarMouse, AClickSavesADragStartsOneDesktopDragAndNothingHappensWithoutAnExport)
{
    // The cases place the drag threshold between a 4 and a 5 pixel move, and show that a long move
    // still starts just one drag.
    const struct { const char* what; bool exportHeld; int dx; int saves; int drags; } cases[] = {
        { "a 4 pixel move is a click", true, 4, 1, 0 },
        { "no move is a click", true, 0, 1, 0 },
        { "a 5 pixel move is a drag", true, 5, 0, 1 },
        { "a long move is one drag", true, 60, 0, 1 },
        { "a click without an export", false, 0, 0, 0 },
        { "a drag without an export", false, 60, 0, 0 },
    };
    for (const auto& c : cases)
    {
        Bar b;
        if (c.exportHeld)
            b.holdExport();
        b.gesture (c.dx);
        EXPECT_EQ (b.saves, c.saves) << c.what;
        EXPECT_EQ (b.started.size(), c.drags) << c.what;
        // The payload is written only for a drag, never for a click, so writes equals drags in
        // every case.
        EXPECT_EQ (b.writes, c.drags) << c.what;
        EXPECT_EQ (b.bar->isDragging(), c.drags > 0) << c.what;
    }
}

TEST (DragBarMouse, TheDesktopGetsTheWrittenFilesAddress)
{
    Bar b;
    // The space and the # in this name must arrive escaped in the address.
    b.slot = { "my groove #2.mid", "TVRoZA==" };
    b.gesture (10);
    ASSERT_EQ (b.started.size(), 1);
    EXPECT_TRUE (b.started[0].startsWith ("file:///"));
    EXPECT_TRUE (b.started[0].endsWith ("/my%20groove%20%232.mid")) << b.started[0];
}

TEST (DragBarMouse, DraggingLastsUntilTheDragEndsOrTheNextPress)
{
    Bar b;
    b.holdExport();
    b.gesture (10);
    ASSERT_TRUE (b.bar->isDragging());
    // Calling the stored finished callback is how the desktop reports that the first drag ended.
    b.ends.at (0)();
    EXPECT_FALSE (b.bar->isDragging());

    // A drop target that never says the drag ended: the next press starts afresh, and a click saves.
    b.gesture (10);
    ASSERT_TRUE (b.bar->isDragging());
    // A plain click while the second drag still counts as running clears it and saves, bringing
    // saves to 1.
    b.gesture (0);
    EXPECT_FALSE (b.bar->isDragging());
    EXPECT_EQ (b.saves, 1);

    // The late end of the old drag does not end a newer one.
    b.gesture (10);
    ASSERT_EQ (b.ends.size(), 3u);
    b.ends.at (1)();
    EXPECT_TRUE (b.bar->isDragging());
    b.ends.at (2)();
    EXPECT_FALSE (b.bar->isDragging());
}

TEST (DragBarMouse, AFailedWriteOrARefusedStartLeavesNoDragAndIsTriedOncePerPress)
{
    Bar b;
    b.holdExport();
    b.writeFails = true;
    b.gesture (30);
    // The 30 one-pixel moves after the threshold must not retry the failed write.
    EXPECT_EQ (b.writes, 1) << "the payload is decoded and written once per press, not per movement";
    EXPECT_TRUE (b.started.isEmpty());
    EXPECT_FALSE (b.bar->isDragging());
    EXPECT_EQ (b.saves, 0) << "a failed drag is not a click";

    b.writeFails = false;
    b.startRefused = true;
    b.gesture (30);
    EXPECT_EQ (b.writes, 2);
    EXPECT_FALSE (b.bar->isDragging()) << "set only when the desktop really started the drag";
    // This press's write was the second, so drag-2 is its folder; the bar must remove what it
    // wrote when the desktop refused, folder included.
    EXPECT_FALSE (b.t["drag-2"].exists()) << "the file of a drag that never started is removed";

    b.startRefused = false;
    b.gesture (30);
    EXPECT_TRUE (b.bar->isDragging());
}

TEST (DragBarMouse, HoverFollowsTheMouse)
{
    Bar b;
    const juce::Point<float> at (10.0f, 10.0f);
    b.bar->mouseEnter (b.event (at, at));
    EXPECT_TRUE (b.bar->isHovered());
    b.bar->mouseExit (b.event (at, at));
    EXPECT_FALSE (b.bar->isHovered());
}

//==============================================================================
TEST (DragBarPaint, EmptyAndFullBarsShowTheirColours)
{
    // The expected colours of the empty bar, the two ends of the export gradient and the accent;
    // every expected pixel below is worked out from these.
    const juce::Colour empty (0xff120e09), top (0xff1d160c), bottom (0xff141008), amber (0xffe0a43b);
    struct Case { const char* what; bool exportHeld; bool hovered; };
    const Case cases[] = { { "empty", false, false }, { "export", true, false }, { "export, hovered", true, true } };
    for (const auto& c : cases)
    {
        Bar b;
        if (c.exportHeld)
            b.holdExport();
        if (c.hovered)
            b.bar->mouseEnter (b.event ({ 5, 5 }, { 5, 5 }));
        const auto image = paintBar (b);

        // Background at the right edge, clear of every text, at mid height (17 of 34).
        auto background = empty;
        if (c.exportHeld)
            background = top.interpolatedWith (bottom, 17.5f / 34.0f);
        if (c.hovered)
            background = over (background, juce::Colour (0x12e0a43b));
        expectNear (image.getPixelAt (1435, 17), background, juce::String (c.what) + ": background");

        // The one-pixel top line.
        const auto line = c.exportHeld ? amber.withAlpha (c.hovered ? 0.8f : 0.45f) : juce::Colour (0x1aede6da);
        // The top line is blended over the gradient's top colour, with the hover tint first when
        // hovered, or over the flat empty colour.
        const auto underLine = c.exportHeld ? (c.hovered ? over (top, juce::Colour (0x12e0a43b)) : top) : empty;
        expectNear (image.getPixelAt (1435, 0), over (underLine, line), juce::String (c.what) + ": top line", 3);

        // The middle of a grip dot: x 14..17, centred on the bar's middle row.
        const auto grip = c.exportHeld ? amber.withAlpha (c.hovered ? 1.0f : 0.85f) : juce::Colour (0xff4a3d28);
        // The wide tolerance covers anti-aliased dot edges; (21, 11) is a second dot of the grip,
        // six pixels right of and above the first.
        expectNear (image.getPixelAt (15, 17), over (background, grip), juce::String (c.what) + ": grip", 12);
        expectNear (image.getPixelAt (21, 11), over (background, grip), juce::String (c.what) + ": grip", 12);
    }
}

TEST (DragBarPaint, TheChipShowsTheNameOnlyWhereThereIsRoomAndNeverGrowsPastTheSaveText)
{
    const juce::Colour chipFill (0x1fe0a43b);
    auto chipPixels = [] (const juce::Image& image, int fromX, int toX)
    {
        // Pixels of the chip's tint just inside its top edge (y 7 at scale 1: 17 - 11 + 1).
        int n = 0;
        // Row 7 is sampled at its centre, 7.5 of 34, and the chip's tint is laid over the gradient
        // colour there.
        const auto background = juce::Colour (0xff1d160c).interpolatedWith (juce::Colour (0xff141008), 7.5f / 34.0f);
        const auto tinted = background.overlaidWith (juce::Colour (0x1fe0a43b));
        for (int x = fromX; x < toX; ++x)
        {
            const auto p = image.getPixelAt (x, 7);
            // A pixel counts when red and green are each within 2 of the tinted colour.
            n += std::abs (p.getRed() - tinted.getRed()) <= 2 && std::abs (p.getGreen() - tinted.getGreen()) <= 2 ? 1 : 0;
        }
        return n;
    };
    juce::ignoreUnused (chipFill);

    Bar b;
    b.slot = { "groove.mid", "TVRoZA==" };
    const auto wide = paintBar (b, 1440, 34);
    EXPECT_GT (chipPixels (wide, 150, 400), 20) << "a chip after the drag text";

    // 120 W characters, each wide, give a name much wider than the room on a 1440 px bar.
    b.slot.filename = juce::String::repeatedString ("W", 120) + ".mid"; // wider than the room, within the name limit
    const auto longName = paintBar (b, 1440, 34);
    // Walks left to right keeping the last column where the tint shows, which gives the chip's
    // right edge.
    const int chipRight = [&] { int last = 0; for (int x = 150; x < 1440; ++x) if (chipPixels (longName, x, x + 1) > 0) last = x; return last; }();
    EXPECT_GT (chipRight, 1000) << "a long name fills the room";
    // The bound is the bar width less the 14 px edge margin and a further 80 px, so the chip ends
    // well clear of the save text.
    EXPECT_LT (chipRight, 1440 - 14 - 80) << "and stops before the save text";

    b.slot.filename = "groove.mid";
    const auto narrow = paintBar (b, 330, 34);
    // At 330 px there is no room for a chip after the drag text, so not one tinted pixel appears.
    EXPECT_EQ (chipPixels (narrow, 0, 330), 0) << "no chip on a narrow bar";
}

TEST (DragBarPaint, TextsAreDrawnInTheirPlaces)
{
    auto inkIn = [] (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ink)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // Anti-aliased text: count pixels well on the way to the ink's colour.
                n += p.getRed() > ink.getRed() / 2 && std::abs ((int) p.getRed() - (int) ink.getRed()) < 40
                     && std::abs ((int) p.getGreen() - (int) ink.getGreen()) < 40 ? 1 : 0;
            }
        return n;
    };

    Bar b;
    const auto emptyBar = paintBar (b);
    EXPECT_GT (inkIn (emptyBar, { 38, 8, 300, 18 }, juce::Colour (0xff8a8272)), 30) << "the empty-state text";

    b.holdExport();
    const auto full = paintBar (b);
    EXPECT_GT (inkIn (full, { 38, 8, 80, 18 }, juce::Colour (0xfff2c46d)), 30) << "DRAG TO YOUR DAW";
    EXPECT_GT (inkIn (full, { 1300, 8, 126, 18 }, juce::Colour (0xffa3875a)), 30) << "OR CLICK TO SAVE";
    // Columns 1427 to 1439, the last 13, must hold no ink of the save text.
    EXPECT_EQ (inkIn (full, { 1427, 0, 13, 34 }, juce::Colour (0xffa3875a)), 0) << "ends 14 px before the edge";

    // At scale 2 on a bar twice as wide and tall, the region checked and the ink required both
    // grow.
    b.scale = 2.0f;
    const auto big = paintBar (b, 2880, 68);
    EXPECT_GT (inkIn (big, { 2600, 16, 250, 36 }, juce::Colour (0xffa3875a)), 120) << "texts grow with the scale";
}
