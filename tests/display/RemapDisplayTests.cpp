// The MIDI Remap screen in the editor on a private X display (see with-xvfb.sh): the real page
// in the real web helper, files and folders dragged from the desktop, and the page's file
// inputs answered by the desktop's dialog (a stand-in zenity first on the search path). What
// the screen shows is read from its DOM by a small script the test injects; the script
// reports through the page's ordinary bridge message for its edit state.
#include <gtest/gtest.h>
#include "display/PageStart.h"
#include "support/DesktopDrag.h"
#include "support/DisplayEnvironment.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/TempFolder.h"
#include "editor/ThimbleGrooveEditor.h"

#include <cstdlib>

using tg::test::pageStarted;
using tg::test::pumpFor;
using tg::test::pumpUntil;
using tg::test::runX;

namespace
{
constexpr int pageLimitMs = 30000; // only reached when something is broken
// Long, so that a drop a busy machine is slow to deliver is not dragged again: it would land twice.
constexpr int dropLimitMs = 60000;

const juce::File artefacts (TG_ARTEFACTS_DIR);

constexpr const char* probePrefix = "remap-probe:";

/** Opens the Remap screen from the menu, then reads it every 300 ms and sends what it shows. */
constexpr const char* probeScript = R"JS(
(() => {
  const b = window.__JUCE__.backend;
  const button = (text) => Array.from(document.querySelectorAll('button')).find((e) => e.textContent.trim() === text);
  // WebKit reports rectangles before the page's zoom, pointer positions after it.
  const centre = (el) => {
    if (!el) return null;
    const r = el.getBoundingClientRect(), z = parseFloat(document.documentElement.style.zoom) || 1;
    return { x: Math.round((r.left + r.width / 2) * z), y: Math.round((r.top + r.height / 2) * z) };
  };
  const open = () => {
    // A fresh profile opens on the first-run tour; the user here has seen it.
    const skip = Array.from(document.querySelectorAll('[data-testid=tour] button')).find((e) => e.textContent.trim() === 'Skip');
    if (skip) skip.click();
    if (document.querySelector('.tgf-remap')) return;
    const item = Array.from(document.querySelectorAll('[role=menuitem]')).find((e) => e.textContent.trim() === 'MIDI Remap');
    if (item) item.click();
    else if (document.querySelector('button[aria-label=More]')) document.querySelector('button[aria-label=More]').click();
  };
  const read = () => ({
    open: !!document.querySelector('.tgf-remap'),
    rows: Array.from(document.querySelectorAll('.tgf-remap-table tbody tr')).map((tr) => tr.querySelector('.tgf-remap-path').textContent),
    errors: document.querySelectorAll('.tgf-remap-table .tgf-remap-error').length,
    chooseFiles: centre(button('Choose files')),
    chooseFolder: centre(button('Choose a folder')),
    drop: centre(document.querySelector('[data-testid=remap-drop]')),
    download: centre(document.querySelector('.tgf-remap-download:not([disabled])')),
    saved: (document.querySelector('[data-testid=remap-saved]') || {}).textContent || '',
  });
  const send = () => {
    open();
    b.emitEvent('tgToNative', { type: 'uiState', json: '%PREFIX%' + JSON.stringify(read()) });
  };
  send();
  setInterval(send, 300);
})();
)JS";

struct Reading
{
    bool open = false;
    juce::StringArray rows;
    int errors = -1;
    juce::Point<int> chooseFiles, chooseFolder, drop, download;
    juce::String saved;
};

juce::Point<int> pointOf (const juce::var& v)
{
    return { (int) v["x"], (int) v["y"] };
}

/** The user's places for this run: a private home, and the stand-in dialog first on the
    search path (it answers what TG_DIALOG_ANSWER says, and logs how it was asked). */
struct UserPlaces : ::testing::Environment
{
    void SetUp() override
    {
        root = juce::File::createTempFile ("tg-remap");
        root.getChildFile ("home/Music").createDirectory();
        setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        const auto path = juce::String (TG_STUB_DIALOGS) + ":" + juce::String (std::getenv ("PATH"));
        setenv ("PATH", path.toRawUTF8(), 1);
        unsetenv ("KDE_FULL_SESSION");
    }
    void TearDown() override { root.deleteRecursively (false); }
    static inline juce::File root;
};

[[maybe_unused]] auto* const display = ::testing::AddGlobalTestEnvironment (new tg::test::DisplayEnvironment ("tg-remap-display"));
[[maybe_unused]] auto* const places = ::testing::AddGlobalTestEnvironment (new UserPlaces());

/** The editor with the real page on its Remap screen, and the newest reading the probe sent. */
struct RemapScreen
{
    RemapScreen()
    {
        editor = std::make_unique<ThimbleGrooveEditor> (*processor);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    ~RemapScreen()
    {
        editor.reset();
        pumpFor (200); // the view retires its embedding window on the message loop
    }

    bool open()
    {
        if (! pageStarted (*editor))
            return false;
        editor->getWebView().evaluateJavascript (juce::String (probeScript).replace ("%PREFIX%", probePrefix));
        return waitUntil ([] (const Reading& r) { return r.open && r.drop.x > 0; }, pageLimitMs);
    }

    bool refresh()
    {
        const auto ui = processor->getRestoreSnapshot().uiState;
        if (ui.startsWith (probePrefix) && ui != lastText)
        {
            lastText = ui;
            const auto v = juce::JSON::parse (ui.substring ((int) std::strlen (probePrefix)));
            reading.open = (bool) v["open"];
            reading.rows.clear();
            if (const auto* rows = v["rows"].getArray())
                for (const auto& row : *rows)
                    reading.rows.add (row.toString());
            reading.errors = (int) v["errors"];
            reading.chooseFiles = pointOf (v["chooseFiles"]);
            reading.chooseFolder = pointOf (v["chooseFolder"]);
            reading.drop = pointOf (v["drop"]);
            reading.download = pointOf (v["download"]);
            reading.saved = v["saved"].toString();
        }
        return lastText.isNotEmpty();
    }

    bool waitUntil (const std::function<bool (const Reading&)>& shows, int limitMs)
    {
        return pumpUntil ([&] { return refresh() && shows (reading); }, limitMs);
    }

    /** A user's click at a point of the page (the editor sits at the screen's corner). */
    void click (juce::Point<int> at)
    {
        const auto view = editor->getWebView().getScreenPosition();
        juce::ChildProcess mouse;
        mouse.start (juce::StringArray { "xdotool", "mousemove", juce::String (view.x + at.x), juce::String (view.y + at.y), "click", "1" }, 0);
        pumpUntil ([&] { return ! mouse.isRunning(); }, 5000);
    }

    /** Drags these paths from the desktop onto the drop zone until `arrived`; a drag that the
        source starts late (a loaded machine) is cancelled and tried again from the start. */
    bool dragFromDesktop (const juce::StringArray& paths, const std::function<bool (const Reading&)>& arrived)
    {
        tg::test::DesktopDrag drag (TG_DRAG_SOURCE, paths);
        bool dropped = false;
        for (int attempt = 0; attempt < 3 && ! dropped; ++attempt)
        {
            if (! drag.begin (pageLimitMs))
                return false;
            drag.run (editor->getWebView().getScreenPosition() + reading.drop, pageLimitMs);
            dropped = waitUntil (arrived, dropLimitMs);
            drag.end (dropped);
        }
        return dropped;
    }

    std::unique_ptr<ThimbleGrooveProcessor> processor = tg::test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<ThimbleGrooveEditor> editor;
    juce::String lastText;
    Reading reading;
};

/** Three events of a drum track: a kick, its release and the end of the track. */
void writeMidi (const juce::File& file)
{
    const unsigned char bytes[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                    'M', 'T', 'r', 'k', 0, 0, 0, 12, 0, 0x99, 36, 100, 96, 0x89, 36, 0, 0, 0xFF, 0x2F, 0 };
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes, sizeof (bytes));
}

/** A pack folder as it comes from a shop: MIDI files in two letter cases, a sub-folder, things
    that are not MIDI, and a link back up that must not send a walk round in circles. */
juce::File writePack (const tg::test::TempFolder& t)
{
    writeMidi (t["Pack/a.mid"]);
    writeMidi (t["Pack/Fills/b.MID"]);
    t.file ("Pack/loop.wav", 64);
    t.file ("Pack/notes.txt", 8);
    t.link ("Pack/Fills/up", "..");
    return t["Pack"];
}

void screenshot (const juce::String& name, juce::Rectangle<int> area)
{
    artefacts.createDirectory();
    const auto crop = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" + juce::String (area.getX()) + "+" + juce::String (area.getY());
    runX ({ "import", "-window", "root", "-crop", crop, "+repage", artefacts.getChildFile (name).getFullPathName() });
}
} // namespace

//==============================================================================
TEST (RemapOnDisplay, AFolderDraggedFromTheDesktopGivesARowForEachMidiFileInIt)
{
    tg::test::TempFolder t ("tg-remap-drop");
    const auto pack = writePack (t);

    RemapScreen screen;
    ASSERT_TRUE (screen.open()) << "the Remap screen never showed";
    ASSERT_TRUE (screen.dragFromDesktop ({ pack.getFullPathName() }, [] (const Reading& r) { return r.rows.size() >= 2; }))
        << "the folder never reached the screen; rows: " << screen.reading.rows.joinIntoString (", ");

    pumpFor (500); // nothing more is on its way
    ASSERT_TRUE (screen.refresh());
    EXPECT_EQ (screen.reading.rows, juce::StringArray ({ "Pack/a.mid", "Pack/Fills/b.MID" }));
    EXPECT_EQ (screen.reading.errors, 0) << "every MIDI file was read";
    screenshot ("remap-folder-dropped.png", screen.editor->getScreenBounds());
}

TEST (RemapOnDisplay, FortyFilesDraggedTogetherAllArrive)
{
    tg::test::TempFolder t ("tg-remap-many");
    juce::StringArray paths, expected;
    for (int i = 1; i <= 40; ++i)
    {
        const auto name = "groove " + juce::String (i).paddedLeft ('0', 2) + ".mid";
        writeMidi (t[name]);
        paths.add (t[name].getFullPathName());
        expected.add (name);
    }

    RemapScreen screen;
    ASSERT_TRUE (screen.open()) << "the Remap screen never showed";
    ASSERT_TRUE (screen.dragFromDesktop (paths, [] (const Reading& r) { return r.rows.size() >= 40; }))
        << "only " << screen.reading.rows.size() << " of 40 files arrived";
    EXPECT_EQ (screen.reading.rows, expected);
    EXPECT_EQ (screen.reading.errors, 0);
}

TEST (RemapOnDisplay, ChooseFilesAndChooseAFolderAnswerFromTheDesktopsDialog)
{
    tg::test::TempFolder t ("tg-remap-choose");
    writeMidi (t["x.mid"]);
    writeMidi (t["y.MIDI"]);
    const auto pack = writePack (t);
    const auto log = t["dialog.log"];
    setenv ("TG_DIALOG_LOG", log.getFullPathName().toRawUTF8(), 1);

    RemapScreen screen;
    ASSERT_TRUE (screen.open()) << "the Remap screen never showed";

    const auto answer = t["x.mid"].getFullPathName() + ":" + t["y.MIDI"].getFullPathName();
    setenv ("TG_DIALOG_ANSWER", answer.toRawUTF8(), 1);
    screen.click (screen.reading.chooseFiles);
    ASSERT_TRUE (screen.waitUntil ([] (const Reading& r) { return r.rows.size() >= 2; }, pageLimitMs))
        << "the chosen files never arrived; the dialog was asked: " << log.loadFileAsString();
    EXPECT_EQ (screen.reading.rows, juce::StringArray ({ "x.mid", "y.MIDI" }));
    auto asked = juce::StringArray::fromLines (log.loadFileAsString());
    EXPECT_TRUE (asked.contains ("--multiple")) << asked.joinIntoString (" ");
    EXPECT_TRUE (asked.contains ("--file-filter=*.mid *.MID *.midi *.MIDI")) << asked.joinIntoString (" ");
    EXPECT_FALSE (asked.contains ("--directory"));
    EXPECT_EQ (asked[0], UserPlaces::root.getChildFile ("home/Music").getFullPathName()) << "it opens in the music folder";

    setenv ("TG_DIALOG_ANSWER", pack.getFullPathName().toRawUTF8(), 1);
    screen.click (screen.reading.chooseFolder);
    ASSERT_TRUE (screen.waitUntil ([] (const Reading& r) { return r.rows.size() >= 4; }, pageLimitMs))
        << "the chosen folder never arrived; the dialog was asked: " << log.loadFileAsString();
    auto fromFolder = screen.reading.rows;
    fromFolder.removeRange (0, 2);
    fromFolder.sort (true); // the engine lists a folder in the order the file system gives
    EXPECT_EQ (fromFolder, juce::StringArray ({ "Pack/a.mid", "Pack/Fills/b.MID" })) << screen.reading.rows.joinIntoString (", ");
    EXPECT_EQ (screen.reading.errors, 0);
    asked = juce::StringArray::fromLines (log.loadFileAsString());
    EXPECT_TRUE (asked.contains ("--directory")) << asked.joinIntoString (" ");

    unsetenv ("TG_DIALOG_ANSWER");
    unsetenv ("TG_DIALOG_LOG");
}

TEST (RemapOnDisplay, ADownloadOverAReadOnlyFileLeavesItAsItWasAndSaysWhy)
{
    tg::test::TempFolder t ("tg-remap-read-only");
    writeMidi (t["x.mid"]);
    RemapScreen screen;
    ASSERT_TRUE (screen.open()) << "the Remap screen never showed";
    setenv ("TG_DIALOG_ANSWER", t["x.mid"].getFullPathName().toRawUTF8(), 1);
    screen.click (screen.reading.chooseFiles);
    ASSERT_TRUE (screen.waitUntil ([] (const Reading& r) { return r.rows.size() == 1 && r.download.x > 0; }, pageLimitMs));

    // No Downloads folder in this home: the download asks where, and the answer is read-only.
    ASSERT_FALSE (UserPlaces::root.getChildFile ("home/Downloads").exists());
    const auto kept = t["kept.mid"];
    ASSERT_TRUE (kept.replaceWithText ("the user's own file"));
    ASSERT_EQ (::chmod (kept.getFullPathName().toRawUTF8(), 0444), 0);
    setenv ("TG_DIALOG_ANSWER", kept.getFullPathName().toRawUTF8(), 1);
    screen.click (screen.reading.download);
    EXPECT_TRUE (screen.waitUntil ([] (const Reading& r) { return r.saved.isNotEmpty(); }, pageLimitMs)) << "no answer reached the page";
    EXPECT_EQ (screen.reading.saved, "Couldn't save kept.mid (read-only)");
    EXPECT_EQ (kept.loadFileAsString(), "the user's own file");
    unsetenv ("TG_DIALOG_ANSWER");
}
