// Runs on an X display (see with-xvfb.sh). The editor's drag bar as a user meets it: what it
// shows, a drag of the export onto another program's window, and a click that saves.
#include <gtest/gtest.h>
#include "support/DisplayEnvironment.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "editor/ThimbleGrooveEditor.h"

#include <cstdlib>
#include <sys/stat.h>

using tg::test::pumpFor;
using tg::test::pumpUntil;

namespace
{
// Used as the bound of every wait in this file, both for child programs run through
// runWhilePumping and for state the editor or the drop target must reach.
constexpr int waitLimitMs = 20000; // only reached when something is broken
// Screenshots go here and are not removed by UserPlaces::TearDown, so a failed colour check leaves
// the picture it was made from.
const juce::File artefacts (TG_ARTEFACTS_DIR);

/** The user's places for this run: a home with a Desktop, a private runtime folder whose path
    holds the characters a file address must escape, and the stand-in dialog first on the
    search path. */
struct UserPlaces : ::testing::Environment
{
    // Runs once before any test, after the display environment registered above it, and sets the
    // variables that the editor and every child program started later inherit.
    void SetUp() override
    {
        // createTempFile only picks an unused name; the directories under it are made by the next
        // lines, so root itself becomes a folder.
        root = juce::File::createTempFile ("tg-dragbar");
        root.getChildFile ("home/Desktop").createDirectory();
        runtime().createDirectory();
        ::chmod (runtime().getFullPathName().toRawUTF8(), 0700);
        // The click test expects the save dialog to open on this home's Desktop, so HOME must
        // point inside root before any editor exists.
        setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        // The drag test expects the dropped file two levels below runtime()/ThimbleGroove, which
        // follows from this variable.
        setenv ("XDG_RUNTIME_DIR", runtime().getFullPathName().toRawUTF8(), 1);
        // The folder comes first, so its programs are found before any installed program of the
        // same name.
        const auto path = juce::String (TG_STUB_DIALOGS) + ":" + juce::String (std::getenv ("PATH"));
        setenv ("PATH", path.toRawUTF8(), 1);
        // With this unset, the click test expects a zenity-style command line (--file-selection,
        // --save), which is what it checks.
        unsetenv ("KDE_FULL_SESSION");
    }
    // Removes every file the tests leave under root: reports, the dialog log, the dropped export
    // and the chosen file.
    void TearDown() override { root.deleteRecursively (false); }
    // Only meaningful after SetUp has set root; the tests read it to find where the drop should
    // land.
    static juce::File runtime() { return root.getChildFile ("run #1 at 100%"); }
    static inline juce::File root;
};

// Registered before UserPlaces, so googletest brings the display up first and tears it down last.
[[maybe_unused]] auto* const display = ::testing::AddGlobalTestEnvironment (new tg::test::DisplayEnvironment ("tg-dragbar-display"));
[[maybe_unused]] auto* const places = ::testing::AddGlobalTestEnvironment (new UserPlaces());

// The DynamicObject is owned by the returned var's reference count, so nothing has to free it.
juce::var message (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [k, v] : fields)
        o->setProperty (k, v);
    return juce::var (o);
}

/** A few kilobytes that only an exact copy matches. */
juce::MemoryBlock exportBytes()
{
    // Four header bytes then 3000 from a fixed seed: each call yields the same 3004 bytes, so a
    // copy compared with a second call matches only if nothing was lost or altered.
    juce::MemoryBlock bytes ("MThd", 4);
    juce::Random random (1414);
    for (int i = 0; i < 3000; ++i)
    {
        // nextInt (256) gives 0 to 255, so every byte value can occur, including ones text
        // handling would change.
        const auto b = (char) random.nextInt (256);
        bytes.append (&b, 1);
    }
    return bytes;
}

/** Runs a command while the message loop goes on, so the editor sees the events it causes. */
bool runWhilePumping (const juce::StringArray& command)
{
    // Started with no stream flags, so the command's output is not read here.
    juce::ChildProcess child;
    if (! child.start (command, 0))
        return false;
    // The loop keeps running while the command works, because pointer moves and clicks it makes
    // must be handled by the editor before the command finishes; a command still running at the
    // limit is killed and reported as false.
    const bool finished = pumpUntil ([&] { return ! child.isRunning(); }, waitLimitMs);
    if (! finished)
        child.kill();
    return finished;
}

// Grabs the whole root window with ImageMagick's import.
juce::Image screenshot (const juce::String& name)
{
    artefacts.createDirectory();
    const auto file = artefacts.getChildFile (name);
    // Deleting first means a failed capture loads as an invalid image instead of an older picture.
    file.deleteFile();
    runWhilePumping ({ "import", "-window", "root", file.getFullPathName() });
    return juce::ImageFileFormat::loadFrom (file);
}

// A tolerance of 3 per channel absorbs rounding in blending and gradients; alpha is not compared.
void expectNear (juce::Colour actual, juce::Colour expected, const juce::String& what)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), 3) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 3) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 3) << what;
}

/** The editor at the top left of the screen, 1200 x 852 with its 28 px bar along the bottom. */
struct EditorOnScreen
{
    // Declared before the editor, so it is destroyed after it; the editor is built on a reference
    // to it.
    std::unique_ptr<ThimbleGrooveProcessor> processor = tg::test::makeProcessor();
    std::unique_ptr<ThimbleGrooveEditor> editor = std::make_unique<ThimbleGrooveEditor> (*processor);

    EditorOnScreen()
    {
        // At the screen's top left, editor coordinates equal screen coordinates, which the pixel
        // reads and xdotool positions below rely on.
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // Starting with the pointer away from the bar keeps it unhovered for the first pixel
        // checks.
        runWhilePumping ({ "xdotool", "mousemove", "600", "300" }); // over the page, off the bar
        pumpFor (500);
    }

    // The editor goes first and the loop then runs, so its window is gone before the next test
    // opens another.
    ~EditorOnScreen()
    {
        editor.reset();
        pumpFor (100);
    }

    // Hands the editor an exportState message with the name and the bytes in base64, then waits
    // 300 ms so the bar repaints with the export.
    void holdExport (const juce::String& filename, const juce::MemoryBlock& bytes)
    {
        editor->handleNativeMessage (message ({ { "type", "exportState" }, { "filename", filename },
                                                { "base64", juce::Base64::toBase64 (bytes.getData(), bytes.getSize()) } }));
        pumpFor (300);
    }

    // With the bar at (0, 824, 1200, 28) this is 824 + 14 = 838.
    int barY() const { return editor->getDragBarBounds().getCentreY(); }
};
} // namespace

TEST (DragBarOnDisplay, ThePixelsShowWhetherThereIsAnExport)
{
    EditorOnScreen e;
    // Every pixel position below is written against y = 824 and height 28, so a different layout
    // stops the test here.
    ASSERT_EQ (e.editor->getDragBarBounds(), juce::Rectangle<int> (0, 824, 1200, 28));

    // Mid height, clear of every text and of the window's resize corner.
    const int x = 800, y = e.barY();
    const auto empty = screenshot ("bar-empty.png");
    ASSERT_TRUE (empty.isValid());
    expectNear (empty.getPixelAt (x, y), juce::Colour (0xff120e09), "empty background");
    // Row 824 is the bar's top edge, drawn as a translucent line over the plain background.
    expectNear (empty.getPixelAt (x, 824), juce::Colour (0xff120e09).overlaidWith (juce::Colour (0x1aede6da)), "empty top line");

    e.holdExport ("loop-groove.mid", exportBytes());
    const auto full = screenshot ("bar-export.png");
    ASSERT_TRUE (full.isValid());
    const auto top = juce::Colour (0xff1d160c), bottom = juce::Colour (0xff141008);
    // The background is a vertical gradient across the 28 px; at y = 838 the fraction is (838 -
    // 824) / 28 = 0.5, the midpoint of top and bottom.
    expectNear (full.getPixelAt (x, y), top.interpolatedWith (bottom, (float) (y - 824) / 28.0f), "export background");
    // With an export the top line is the top colour under the accent at 0.45 alpha.
    expectNear (full.getPixelAt (x, 824), top.overlaidWith (juce::Colour (0xffe0a43b).withAlpha (0.45f)), "export top line");

    // Hovered, the bar brightens.
    runWhilePumping ({ "xdotool", "mousemove", juce::String (x), juce::String (y + 6) });
    // Gives the hover change time to repaint before the capture.
    pumpFor (300);
    const auto hovered = screenshot ("bar-hovered.png");
    // Asserting the hover first makes a missed hover fail with that reason rather than as a colour
    // difference.
    ASSERT_TRUE (e.editor->getDragBar().isHovered());
    expectNear (hovered.getPixelAt (x, y), top.interpolatedWith (bottom, (float) (y - 824) / 28.0f).overlaidWith (juce::Colour (0x12e0a43b)),
                "hovered background");
}

TEST (DragBarOnDisplay, ADragHandsTheDropTargetOneAddressOfAFileHoldingTheExport)
{
    EditorOnScreen e;
    const auto bytes = exportBytes();
    // Spaces, '#' and '%' in the name test both how the address is escaped and how the file is
    // named.
    e.holdExport ("my groove #1 100%.mid", bytes);

    const auto report = UserPlaces::root.getChildFile ("drop-report.txt");
    // Removed first so a READY or DONE left from an earlier run cannot satisfy the waits.
    report.deleteFile();
    juce::ChildProcess target;
    // The target opens at x = 1400, beyond the editor's 1200 px width, so the drag has to leave
    // the editor's window.
    ASSERT_TRUE (target.start (juce::StringArray { TG_DROP_TARGET, "1400", "100", report.getFullPathName() }, 0));
    // DropTarget writes READY when its window is mapped; dragging before then could miss it.
    ASSERT_TRUE (pumpUntil ([&] { return report.loadFileAsString().contains ("READY"); }, waitLimitMs))
        << "the drop target's window never came on screen";

    // Press on the bar, move past the threshold, across the screen and onto the target; release.
    const auto y = juce::String (e.barY());
    juce::ChildProcess drag;
    // Presses at x = 100 on the bar, moves 8 px to pass the drag threshold, crosses the screen and
    // ends inside the 300 x 300 target at (1400, 100); the sleeps let each event be handled before
    // the next.
    ASSERT_TRUE (drag.start ("xdotool mousemove 100 " + y + " sleep 0.3 mousedown 1 sleep 0.2 mousemove 108 " + y
                             + " sleep 0.2 mousemove 400 600 sleep 0.2 mousemove 1450 300 sleep 0.3 mousemove 1480 250 sleep 0.5 mouseup 1", 0));
    const bool reached = pumpUntil ([&] { return report.loadFileAsString().contains ("DONE"); }, waitLimitMs);
    // The xdotool run may still be sleeping after the drop; it is stopped so it cannot outlive the
    // test.
    drag.kill();
    ASSERT_TRUE (reached) << "the drop never reached the target";

    juce::StringArray uris, paths;
    for (const auto& line : juce::StringArray::fromLines (report.loadFileAsString()))
    {
        if (line.startsWith ("URI "))
            uris.add (line.substring (4));
        if (line.startsWith ("PATH "))
            paths.add (line.substring (5));
    }
    ASSERT_EQ (uris.size(), 1) << report.loadFileAsString();
    EXPECT_TRUE (uris[0].startsWith ("file:///")) << uris[0];
    // DropTarget writes a PATH line only for an address that converts to a local file name.
    ASSERT_EQ (paths.size(), 1) << "the address names a local file";
    const juce::File dropped (paths[0]);
    // The '#' is gone from the name, while the spaces and the '%' remain.
    EXPECT_EQ (dropped.getFileName(), "my groove 1 100%.mid");
    juce::MemoryBlock received;
    ASSERT_TRUE (dropped.loadFileAsData (received));
    EXPECT_TRUE (received == bytes) << "the file holds the export, byte for byte";
    // The export is written inside a folder of its own one level under runtime()/ThimbleGroove.
    EXPECT_EQ (dropped.getParentDirectory().getParentDirectory(), UserPlaces::runtime().getChildFile ("ThimbleGroove"));

    // The bar must leave its dragging state once the drop is over.
    EXPECT_TRUE (pumpUntil ([&] { return ! e.editor->getDragBar().isDragging(); }, waitLimitMs)) << "the drag never ended";
    // The target would quit a second after the drop; killing it ends it now either way.
    target.kill();
}

TEST (DragBarOnDisplay, AClickOpensTheSaveDialogOnTheDesktopAndWritesTheChosenFile)
{
    EditorOnScreen e;
    const auto bytes = exportBytes();
    e.holdExport ("loop-groove.mid", bytes);

    const auto log = UserPlaces::root.getChildFile ("dialog.txt");
    // A chosen name with a space and a '#' checks that the editor writes to exactly the path the
    // dialog returned.
    const auto answer = UserPlaces::root.getChildFile ("home/Desktop/chosen name #2.mid");
    // The program found first on PATH reads these two variables: it logs what it was asked to the
    // first file and answers with the second path.
    setenv ("TG_DIALOG_LOG", log.getFullPathName().toRawUTF8(), 1);
    setenv ("TG_DIALOG_ANSWER", answer.getFullPathName().toRawUTF8(), 1);

    // Presses and releases at x = 300 on the bar without moving, so this is a click and not a
    // drag.
    ASSERT_TRUE (runWhilePumping ({ "xdotool", "mousemove", "300", juce::String (e.barY()), "click", "1" }));
    // The file may exist before all 3004 bytes are written, so the wait is on its full size; on
    // failure the dialog's log is printed.
    ASSERT_TRUE (pumpUntil ([&] { return answer.getSize() == (juce::int64) bytes.getSize(); }, waitLimitMs))
        << "nothing was written; the dialog said:\n" << log.loadFileAsString();

    juce::MemoryBlock written;
    answer.loadFileAsData (written);
    EXPECT_TRUE (written == bytes);
    // trimEnd drops the final newline, so fromLines yields no empty last entry.
    const auto asked = juce::StringArray::fromLines (log.loadFileAsString().trimEnd());
    // The first logged line is compared with the Desktop folder of the home set in UserPlaces.
    EXPECT_EQ (asked[0], UserPlaces::root.getChildFile ("home/Desktop").getFullPathName()) << "opened on the Desktop";
    // Each flag is looked up anywhere in the log, so their order does not matter.
    for (const auto* expected : { "--file-selection", "--save", "--confirm-overwrite", "--title=Save groove",
                                  "--file-filter=*.mid", "--filename=loop-groove.mid" })
        EXPECT_TRUE (asked.contains (expected)) << expected << " in\n" << asked.joinIntoString ("\n");
    // A click must not leave the bar in its dragging state.
    EXPECT_FALSE (e.editor->getDragBar().isDragging());
}
