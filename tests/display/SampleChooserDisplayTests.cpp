// Your own sounds in the editor on a private X display (see with-xvfb.sh): the real page in the
// real web helper, and the editor's file chooser answered by the desktop's dialog program. The
// chooser runs in the editor's process, so a stand-in "zenity" that this suite writes first on
// the process's search path takes its place: it logs how it was started and prints the paths
// the test chose. What the page shows is read from its DOM by a small injected script that
// reports through the page's ordinary bridge message for its edit state.
#include <gtest/gtest.h>
#include "display/PageStart.h"
#include "support/DesktopDrag.h"
#include "support/DisplayEnvironment.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/TempFolder.h"
#include "editor/PathText.h"
#include "editor/ThimbleGrooveEditor.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <csignal>
#include <sys/stat.h>

using tg::test::pageStarted;
using tg::test::pumpFor;
using tg::test::pumpUntil;
using tg::test::runX;

namespace
{
constexpr int pageLimitMs = 30000;     // only reached when something is broken
constexpr int analysisLimitMs = 90000; // a decode and an analysis in the web process, on a busy machine

const juce::File artefacts (TG_ARTEFACTS_DIR);
const juce::File demoLoops (TG_DEMO_LOOPS_DIR);

constexpr const char* probePrefix = "samples-probe:";

/** Reads the screen every 300 ms and sends what it shows; `window.__tgDo` gives the test a
    few page actions that a user does with the mouse but that xdotool cannot aim at easily
    (a tile by its name, a chip, a drop-down's choice). */
constexpr const char* probeScript = R"JS(
(() => {
  const b = window.__JUCE__.backend;
  const EDITOR = '[role=dialog][aria-label="Kit editor"]';
  const all = (sel) => Array.from(document.querySelectorAll(sel));
  const text = (el) => (el ? el.textContent.trim() : '');
  const byText = (sel, t) => all(sel).find((e) => text(e) === t);
  // WebKit reports rectangles before the page's zoom, pointer positions after it.
  const centre = (el) => {
    if (!el) return null;
    const r = el.getBoundingClientRect(), z = parseFloat(document.documentElement.style.zoom) || 1;
    return { x: Math.round((r.left + r.width / 2) * z), y: Math.round((r.top + r.height / 2) * z) };
  };
  const choose = (select, value) => {
    if (!select) return false;
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  };
  // The folder counts of every pick answer the page has heard.
  const picks = [];
  b.addEventListener('tgSamplesPicked', (p) => picks.push(p && Array.isArray(p.folders) ? p.folders.length : -1));
  window.__tgDo = {
    openKitEditorOn: (name) => { const t = all('.tgf-tile').find((e) => text(e.querySelector('.tgf-tile-name')) === name); if (t) t.click(); },
    chip: (label) => { const c = byText(EDITOR + ' .tgf-chip', label); if (c) c.click(); },
    folder: (path) => choose(document.querySelector(EDITOR + ' select[aria-label=Folder]'), path),
    fill: () => { const f = document.querySelector(EDITOR + ' .tgf-ke-cta'); if (f && !f.disabled) f.click(); },
    openAudioFile: () => choose(document.querySelector('select[aria-label="Choose a loop"]'), 'file'),
    preview: (title) => { const p = document.querySelector(EDITOR + ' button[aria-label="Preview ' + title + '"]'); if (p) p.click(); },
  };
  const read = () => ({
    source: text(document.querySelector('[data-testid=source] strong')),
    hits: text(document.querySelector('[data-testid=hit-count]')),
    stats: text(document.querySelector('[data-testid=groove-stats]')),
    tempo: (document.querySelector('[aria-label="Source tempo"]') || {}).value || '',
    tempoUnit: text(document.querySelector('.tgf-tempo-u')),
    tiles: all('.tgf-tile').map((t) => text(t.querySelector('.tgf-tile-name')) + '=' + text(t.querySelector('.tgf-tile-title'))),
    editor: !!document.querySelector(EDITOR),
    rows: all(EDITOR + ' [data-testid=browser-row]').map((r) => text(r.querySelector('.tgf-brow-t')) + '=' + text(r.querySelector('.tgf-ptag')).toUpperCase()),
    folders: all(EDITOR + ' select[aria-label=Folder] option').map((o) => o.value),
    pads: all(EDITOR + ' .tgf-padcard').map((c) => text(c.querySelector('.tgf-padcard-n')).toUpperCase() + '=' + text(c.querySelector('[data-testid=pad-sample]'))),
    fill: text(document.querySelector(EDITOR + ' .tgf-ke-cta')),
    addFolder: centre(byText(EDITOR + ' button', 'Add folder\u2026')),
    addFiles: centre(byText(EDITOR + ' button', 'Add files\u2026')),
    picks,
  });
  // A fresh profile opens on the first-run tour; the user here has seen it.
  const skipTour = () => {
    const skip = byText('[data-testid=tour] button', 'Skip');
    if (skip) skip.click();
  };
  const send = () => {
    skipTour();
    b.emitEvent('tgToNative', { type: 'uiState', json: '%PREFIX%' + JSON.stringify(read()) });
  };
  send();
  setInterval(send, 300);
})();
)JS";

juce::StringArray strings (const juce::var& v)
{
    juce::StringArray out;
    if (const auto* a = v.getArray())
        for (const auto& s : *a)
            out.add (s.toString());
    return out;
}

int leadingNumber (const juce::var& v)
{
    const auto digits = v.toString().retainCharacters ("0123456789");
    return digits.isEmpty() ? -1 : digits.getIntValue();
}

struct Reading
{
    juce::String source, stats, tempoUnit, fill;
    double tempo = 0.0;
    int hits = -1;
    bool editor = false;
    juce::StringArray tiles, rows, folders, pads, picks;
    juce::Point<int> addFolder, addFiles;

    bool grooveShown() const
    {
        return hits > 0 && stats.contains ("Bars") && ! stats.contains (juce::String::fromUTF8 ("\u2014"));
    }
};

/** The desktop's dialog program as this suite plays it: a script first on the search path
    that appends how it was started (its folder, then one argument a line) to a log, and
    prints whatever the answer file holds; with an empty answer the user cancelled. The
    process also gets a private home whose music folder every chooser starts in. */
struct StandInDialog : ::testing::Environment
{
    void SetUp() override
    {
        root = juce::File::createTempFile ("tg-samples-dialog");
        music().createDirectory();
        setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_MUSIC_DIR");
        unsetenv ("KDE_FULL_SESSION"); // a KDE session would ask kdialog instead

        const auto bin = root.getChildFile ("bin");
        bin.createDirectory();
        const auto script = bin.getChildFile ("zenity");
        script.replaceWithText ("#!/bin/sh\n"
                                "{ printf '== started\\n'; pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> '" + log().getFullPathName() + "'\n"
                                "[ -s '" + answerFile().getFullPathName() + "' ] || exit 1\n"
                                "if [ \"$(cat '" + answerFile().getFullPathName() + "')\" = '" + stayOpenAnswer + "' ]; then\n"
                                "  echo $$ > '" + pidFile().getFullPathName() + "'; exec sleep 600\n"
                                "fi\n"
                                "cat '" + answerFile().getFullPathName() + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        const auto path = bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
        setenv ("PATH", path.toRawUTF8(), 1);
    }

    void TearDown() override { root.deleteRecursively (false); }

    static juce::File music() { return root.getChildFile ("home/Music"); }
    static juce::File log() { return root.getChildFile ("zenity.log"); }
    static juce::File answerFile() { return root.getChildFile ("zenity.answer"); }
    static juce::File pidFile() { return root.getChildFile ("zenity.pid"); }
    static constexpr const char* stayOpenAnswer = "--stay-open";

    /** The next start of the dialog stays open until it is closed, as a user who has not chosen yet. */
    static void stayOpen()
    {
        pidFile().deleteFile();
        answerWith (stayOpenAnswer);
    }

    /** The process of a dialog started to stay open, 0 before it has started. */
    static int stayingOpen() { return pidFile().loadFileAsString().trim().getIntValue(); }

    /** The next start of the dialog answers with these paths. */
    static void answerWith (const juce::String& paths)
    {
        answerFile().replaceWithText (paths);
        log().deleteFile();
    }

    /** How it was started the last time: its working folder, then its arguments. */
    static juce::StringArray lastStart()
    {
        auto lines = juce::StringArray::fromLines (log().loadFileAsString().trimEnd());
        int from = lines.size() - 1;
        while (from >= 0 && lines[from] != "== started")
            --from;
        if (from < 0)
            return {};
        lines.removeRange (0, from + 1);
        return lines;
    }

    static inline juce::File root;
};

[[maybe_unused]] auto* const display = ::testing::AddGlobalTestEnvironment (new tg::test::DisplayEnvironment ("tg-samples-display"));
[[maybe_unused]] auto* const dialog = ::testing::AddGlobalTestEnvironment (new StandInDialog());

/** The editor with the real page on its Extract screen, and the newest reading the probe sent. */
struct EditorScreen
{
    /** The editor in a window of its own, or inside a host's window as a plug-in's editor is. */
    explicit EditorScreen (bool insideHostWindow = false)
    {
        editor = std::make_unique<ThimbleGrooveEditor> (*processor);
        editor->setTopLeftPosition (0, 0);
        if (insideHostWindow)
        {
            host = std::make_unique<juce::Component>();
            host->setBounds (editor->getLocalBounds());
            host->addToDesktop (0);
            host->setVisible (true);
        }
        editor->addToDesktop (0, host != nullptr ? host->getWindowHandle() : nullptr);
        editor->setVisible (true);
    }

    ~EditorScreen()
    {
        editor.reset();
        host.reset();
        pumpFor (200); // the view retires its embedding window on the message loop
    }

    /** Waits for the page, starts the probe and waits for the demo loop's groove, so that
        nothing the demo still loads can win over what the test opens. */
    ::testing::AssertionResult openSettled()
    {
        if (auto started = pageStarted (*editor); ! started)
            return started;
        editor->getWebView().evaluateJavascript (juce::String (probeScript).replace ("%PREFIX%", probePrefix));
        if (! waitUntil ([] (const Reading& r) { return r.grooveShown() && ! r.tiles.isEmpty(); }, analysisLimitMs))
            return ::testing::AssertionFailure() << "the page never showed the demo loop's groove; it shows '" << reading.source << "'";
        return ::testing::AssertionSuccess();
    }

    /** Opens the settled screen's KIT EDITOR on a pad, with the user's own samples listed. */
    ::testing::AssertionResult openYourSamplesOn (const juce::String& pad)
    {
        if (auto settled = openSettled(); ! settled)
            return settled;
        perform ("openKitEditorOn('" + pad + "')");
        if (! waitUntil ([] (const Reading& r) { return r.editor; }, pageLimitMs))
            return ::testing::AssertionFailure() << "the KIT EDITOR never opened";
        perform ("chip('Your samples')");
        return ::testing::AssertionSuccess();
    }

    bool refresh()
    {
        const auto ui = processor->getRestoreSnapshot().uiState;
        if (ui.startsWith (probePrefix) && ui != lastText)
        {
            lastText = ui;
            const auto v = juce::JSON::parse (ui.substring ((int) std::strlen (probePrefix)));
            reading.source = v["source"].toString();
            reading.hits = leadingNumber (v["hits"]);
            reading.stats = v["stats"].toString();
            reading.tempo = v["tempo"].toString().getDoubleValue();
            reading.tempoUnit = v["tempoUnit"].toString();
            reading.tiles = strings (v["tiles"]);
            reading.editor = (bool) v["editor"];
            reading.rows = strings (v["rows"]);
            reading.folders = strings (v["folders"]);
            reading.pads = strings (v["pads"]);
            reading.fill = v["fill"].toString();
            reading.addFolder = { (int) v["addFolder"]["x"], (int) v["addFolder"]["y"] };
            reading.addFiles = { (int) v["addFiles"]["x"], (int) v["addFiles"]["y"] };
            reading.picks = strings (v["picks"]);
        }
        return lastText.isNotEmpty();
    }

    bool waitUntil (const std::function<bool (const Reading&)>& shows, int limitMs)
    {
        return pumpUntil ([&] { return refresh() && shows (reading); }, limitMs);
    }

    void perform (const juce::String& action)
    {
        editor->getWebView().evaluateJavascript ("window.__tgDo." + action);
    }

    /** A user's click at a point of the page (the editor sits at the screen's corner). */
    void click (juce::Point<int> at)
    {
        const auto view = editor->getWebView().getScreenPosition();
        juce::ChildProcess mouse;
        mouse.start (juce::StringArray { "xdotool", "mousemove", juce::String (view.x + at.x), juce::String (view.y + at.y), "click", "1" }, 0);
        pumpUntil ([&] { return ! mouse.isRunning(); }, 5000);
    }

    std::unique_ptr<ThimbleGrooveProcessor> processor = tg::test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::Component> host;
    std::unique_ptr<ThimbleGrooveEditor> editor;
    juce::String lastText;
    Reading reading;
};

/** A tenth of a second of a falling tone, 16-bit mono: a one-shot the page can decode. */
void writeShot (const juce::File& file, double hz)
{
    constexpr int rate = 44100, frames = rate / 10;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (36 + frames * 2);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (rate);
    out.writeInt (rate * 2);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (frames * 2);
    for (int i = 0; i < frames; ++i)
        out.writeShort ((short) std::lround (20000.0 * std::exp (-i / 800.0) * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate)));
    file.getParentDirectory().createDirectory();
    file.replaceWithData (out.getData(), out.getDataSize());
}

void screenshot (const juce::String& name, juce::Rectangle<int> area)
{
    artefacts.createDirectory();
    const auto crop = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" + juce::String (area.getX()) + "+" + juce::String (area.getY());
    runX ({ "import", "-window", "root", "-crop", crop, "+repage", artefacts.getChildFile (name).getFullPathName() });
}
} // namespace

//==============================================================================
TEST (SampleChooserOnDisplay, AFolderAddedThroughTheDesktopDialogListsItsSamplesByPadAndFillsThePads)
{
    // A folder as a user keeps it: a name with blanks, upper-case extensions, a sub-folder,
    // a drum size after the snare's name, and a file that is no sample.
    tg::test::TempFolder t ("tg-samples-folder");
    const auto kit = t["Kit (Studio A)"];
    writeShot (kit.getChildFile ("Kick 01.wav"), 60.0);
    writeShot (kit.getChildFile ("SNARE 14in.WAV"), 190.0);
    writeShot (kit.getChildFile ("Hats/Closed Hat.wav"), 900.0);
    kit.getChildFile ("readme.txt").replaceWithText ("not a sample");

    EditorScreen screen;
    ASSERT_TRUE (screen.openYourSamplesOn ("SNARE"));
    screen.perform ("chip('All')");
    ASSERT_TRUE (screen.waitUntil ([] (const Reading& r) { return r.addFolder.x > 0; }, pageLimitMs)) << "no Add folder button";

    StandInDialog::answerWith (kit.getFullPathName());
    screen.click (screen.reading.addFolder);
    ASSERT_TRUE (screen.waitUntil ([&] (const Reading& r) { return r.folders.contains (kit.getFullPathName()); }, pageLimitMs))
        << "the folder never arrived; the dialog was asked: " << StandInDialog::lastStart().joinIntoString (" | ");

    const auto asked = StandInDialog::lastStart();
    ASSERT_FALSE (asked.isEmpty());
    EXPECT_EQ (asked[0], StandInDialog::music().getFullPathName()) << "the dialog opens in the music folder";
    EXPECT_TRUE (asked.contains ("--directory")) << asked.joinIntoString (" ");
    EXPECT_TRUE (asked.contains ("--title=Add a sample folder")) << asked.joinIntoString (" ");

    // Only this folder's samples: the profile may keep folders of earlier tests.
    screen.perform ("folder(" + juce::JSON::toString (kit.getFullPathName()) + ")");
    screen.waitUntil ([] (const Reading& r) { return r.rows.size() == 3; }, pageLimitMs);
    pumpFor (500); // nothing more is on its way
    ASSERT_TRUE (screen.refresh());
    // Each sample by its name, tagged with the pad it belongs on.
    juce::StringPairArray padOf;
    for (const auto& row : screen.reading.rows)
        padOf.set (row.upToFirstOccurrenceOf ("=", false, false), row.fromFirstOccurrenceOf ("=", false, false));
    const juce::StringArray samples { "Kick 01", "SNARE 14in", "Closed Hat" };
    EXPECT_EQ (screen.reading.rows.size(), samples.size()) << screen.reading.rows.joinIntoString (", ");
    for (const auto& sample : samples)
        EXPECT_TRUE (padOf.containsKey (sample)) << sample << " not in " << screen.reading.rows.joinIntoString (", ");
    EXPECT_EQ (padOf["Kick 01"], "KICK");
    EXPECT_EQ (padOf["SNARE 14in"], "SNARE") << "a drum size after the snare's name is still a snare";
    EXPECT_TRUE (padOf["Closed Hat"].contains ("HAT")) << padOf["Closed Hat"];

    // The folder fills the pads its samples are tagged with.
    ASSERT_TRUE (screen.waitUntil ([] (const Reading& r) { return r.fill.startsWith ("Fill 3 pads"); }, pageLimitMs)) << screen.reading.fill;
    screen.perform ("fill()");
    const auto padsShown = [&] (const Reading& r)
    {
        for (const auto& sample : samples)
            if (! r.pads.contains (padOf[sample] + "=" + sample))
                return false;
        return true;
    };
    EXPECT_TRUE (screen.waitUntil (padsShown, pageLimitMs)) << screen.reading.pads.joinIntoString (", ");
    EXPECT_TRUE (screen.reading.tiles.contains ("KICK=Kick 01")) << screen.reading.tiles.joinIntoString (", ");

    pumpFor (500); // the last frame reaches the screen
    screenshot ("samples-folder-added.png", screen.editor->getScreenBounds());
}

TEST (SampleChooserOnDisplay, OpenAnAudioFileLoadsAndAnalysesTheLoopPickedInTheDesktopDialog)
{
    // One of the demo loops under a name of the user's own, with characters that a careless
    // command line or file reader would trip over.
    const auto demo = demoLoops.findChildFiles (juce::File::findFiles, false, "foundry-128-*.wav");
    ASSERT_EQ (demo.size(), 1);
    tg::test::TempFolder t ("tg-samples-loop");
    const auto loop = t[juce::String::fromUTF8 ("Loops/Br\u00e9ak #2 (Tom's 'take').wav")];
    loop.getParentDirectory().createDirectory();
    ASSERT_TRUE (demo[0].copyFileTo (loop));

    EditorScreen screen;
    ASSERT_TRUE (screen.openSettled());
    ASSERT_NE (screen.reading.source, loop.getFileName());

    StandInDialog::answerWith (loop.getFullPathName());
    screen.perform ("openAudioFile()");
    ASSERT_TRUE (screen.waitUntil ([&] (const Reading& r) { return r.source == loop.getFileName() && r.grooveShown(); }, analysisLimitMs))
        << "the picked loop was never analysed; the screen shows '" << screen.reading.source
        << "'; the dialog was asked: " << StandInDialog::lastStart().joinIntoString (" | ");

    const auto asked = StandInDialog::lastStart();
    ASSERT_FALSE (asked.isEmpty());
    EXPECT_EQ (asked[0], StandInDialog::music().getFullPathName()) << "the dialog opens in the music folder";
    EXPECT_FALSE (asked.contains ("--directory")) << asked.joinIntoString (" ");
    EXPECT_FALSE (asked.contains ("--multiple")) << "one loop at a time";
    EXPECT_TRUE (asked.contains ("--title=Open a drum loop or song")) << asked.joinIntoString (" ");
    EXPECT_TRUE (asked.joinIntoString (" ").contains ("*.wav *.WAV")) << asked.joinIntoString (" ");

    const auto& r = screen.reading;
    EXPECT_GT (r.hits, 8);
    EXPECT_EQ (r.tempoUnit, juce::String::fromUTF8 ("BPM \u00b7 est")) << "a picked file's tempo is estimated";
    const double octaves = std::log2 (r.tempo / 128.0); // the estimate may land on the half or double
    EXPECT_NEAR (octaves, std::round (octaves), 0.02) << r.tempo;

    pumpFor (500);
    screenshot ("samples-audio-file-opened.png", screen.editor->getScreenBounds());
}

TEST (SampleChooserOnDisplay, ACancelledFolderPickAddsNothingAndTheNextPickStillWorks)
{
    tg::test::TempFolder t ("tg-samples-cancel");
    const auto kit = t["Kit"];
    writeShot (kit.getChildFile ("kick.wav"), 60.0);

    EditorScreen screen;
    ASSERT_TRUE (screen.openYourSamplesOn ("KICK"));
    ASSERT_TRUE (screen.waitUntil ([] (const Reading& r) { return r.addFolder.x > 0; }, pageLimitMs)) << "no Add folder button";

    pumpFor (500);
    ASSERT_TRUE (screen.refresh());
    const auto foldersBefore = screen.reading.folders; // the profile keeps earlier tests' folders
    const auto rowsBefore = screen.reading.rows;

    StandInDialog::answerWith ({});
    screen.click (screen.reading.addFolder);
    ASSERT_TRUE (pumpUntil ([] { return StandInDialog::lastStart().contains ("--directory"); }, pageLimitMs)) << "the dialog never started";
    pumpFor (1500); // time for an answer that must not come
    ASSERT_TRUE (screen.refresh());
    EXPECT_EQ (screen.reading.folders.joinIntoString (", "), foldersBefore.joinIntoString (", "));
    EXPECT_EQ (screen.reading.rows.joinIntoString (", "), rowsBefore.joinIntoString (", "));

    StandInDialog::answerWith (kit.getFullPathName());
    screen.click (screen.reading.addFolder);
    EXPECT_TRUE (screen.waitUntil ([&] (const Reading& r) { return r.folders.contains (kit.getFullPathName()) && r.rows.contains ("kick=KICK"); }, pageLimitMs))
        << screen.reading.rows.joinIntoString (", ");
}

TEST (SampleChooserOnDisplay, FilesAddedThroughTheDesktopDialogKeepNamesWithAColon)
{
    // The dialog joins several answers with ":", which a name may hold too.
    tg::test::TempFolder t ("tg-samples-files");
    const auto kick = t["Shots/Kick: hard.wav"], snare = t["Shots/snare.wav"];
    writeShot (kick, 60.0);
    writeShot (snare, 190.0);

    EditorScreen screen;
    ASSERT_TRUE (screen.openYourSamplesOn ("KICK"));
    screen.perform ("chip('All')");
    ASSERT_TRUE (screen.waitUntil ([] (const Reading& r) { return r.addFiles.x > 0; }, pageLimitMs)) << "no Add files button";

    StandInDialog::answerWith (kick.getFullPathName() + ":" + snare.getFullPathName());
    screen.click (screen.reading.addFiles);
    ASSERT_TRUE (screen.waitUntil ([&] (const Reading& r) { return r.folders.contains (t["Shots"].getFullPathName()); }, pageLimitMs))
        << "the files never arrived; the dialog was asked: " << StandInDialog::lastStart().joinIntoString (" | ");
    EXPECT_TRUE (StandInDialog::lastStart().contains ("--multiple"));
    screen.perform ("folder(" + juce::JSON::toString (t["Shots"].getFullPathName()) + ")");
    EXPECT_TRUE (screen.waitUntil ([] (const Reading& r) { return r.rows.size() == 2; }, pageLimitMs)) << screen.reading.rows.joinIntoString (", ");
    auto rows = screen.reading.rows;
    rows.sort (false);
    EXPECT_EQ (rows.joinIntoString (", "), "Kick: hard=KICK, snare=SNARE");
}

TEST (SampleChooserOnDisplay, AFolderWhoseNamesAreNotUtf8ListsThemReadablyAndFillsThePadsFromThem)
{
    // A pack unpacked from an archive made elsewhere: names in Latin-1 and Windows-1252, a
    // single byte for "é" and for "€", in a sub-folder of that kind too.
    tg::test::TempFolder t ("tg-samples-latin1");
    const auto kit = t["Pack"];
    const auto kitBytes = tg::bytesOf (kit.getFullPathName());
    const auto shotAt = [&] (const std::string& relBytes, double hz)
    {
        const auto stand = kit.getChildFile ("being written.wav");
        writeShot (stand, hz);
        const auto target = kitBytes + "/" + relBytes;
        ::mkdir (target.substr (0, target.rfind ('/')).c_str(), 0755);
        ASSERT_EQ (::rename (tg::bytesOf (stand.getFullPathName()).c_str(), target.c_str()), 0) << relBytes;
    };
    shotAt ("Kick d\xe9j\xe0.wav", 60.0);
    shotAt ("Fr\xe9res/SNARE 14in.wav", 190.0);
    shotAt ("Closed Hat \x80.wav", 900.0);

    EditorScreen screen;
    ASSERT_TRUE (screen.openYourSamplesOn ("SNARE"));
    screen.perform ("chip('All')");
    ASSERT_TRUE (screen.waitUntil ([] (const Reading& r) { return r.addFolder.x > 0; }, pageLimitMs)) << "no Add folder button";

    StandInDialog::answerWith (kit.getFullPathName());
    screen.click (screen.reading.addFolder);
    ASSERT_TRUE (screen.waitUntil ([&] (const Reading& r) { return r.folders.contains (kit.getFullPathName()); }, pageLimitMs))
        << "the folder never arrived";
    screen.perform ("folder(" + juce::JSON::toString (kit.getFullPathName()) + ")");
    screen.waitUntil ([] (const Reading& r) { return r.rows.size() == 3; }, pageLimitMs);
    pumpFor (500);
    ASSERT_TRUE (screen.refresh());

    // Every sample is there, under the name its bytes read as.
    const auto kick = juce::String::fromUTF8 ("Kick d\u00e9j\u00e0"), hat = juce::String::fromUTF8 ("Closed Hat \u20ac");
    juce::StringPairArray padOf;
    for (const auto& row : screen.reading.rows)
        padOf.set (row.upToFirstOccurrenceOf ("=", false, false), row.fromFirstOccurrenceOf ("=", false, false));
    EXPECT_EQ (padOf.size(), 3) << screen.reading.rows.joinIntoString (", ");
    EXPECT_EQ (padOf[kick], "KICK") << screen.reading.rows.joinIntoString (", ");
    EXPECT_EQ (padOf["SNARE 14in"], "SNARE") << screen.reading.rows.joinIntoString (", ");
    EXPECT_TRUE (padOf[hat].contains ("HAT")) << screen.reading.rows.joinIntoString (", ");

    // The pads read those files by the paths the scan gave the page.
    ASSERT_TRUE (screen.waitUntil ([] (const Reading& r) { return r.fill.startsWith ("Fill 3 pads"); }, pageLimitMs)) << screen.reading.fill;
    screen.perform ("fill()");
    EXPECT_TRUE (screen.waitUntil ([&] (const Reading& r)
                                   { return r.pads.contains ("KICK=" + kick) && r.pads.contains ("SNARE=SNARE 14in"); },
                                   pageLimitMs))
        << screen.reading.pads.joinIntoString (", ");
    EXPECT_TRUE (screen.waitUntil ([&] (const Reading& r) { return r.tiles.contains ("KICK=" + kick); }, pageLimitMs))
        << screen.reading.tiles.joinIntoString (", ");
    // The sounds themselves arrive: a preview reads the file and plays it through the editor.
    for (const auto& name : { kick, hat, juce::String ("SNARE 14in") })
    {
        screen.processor->stopPreview();
        ASSERT_FALSE (screen.processor->isPreviewPlaying());
        screen.perform ("preview(" + juce::JSON::toString (name) + ")");
        EXPECT_TRUE (pumpUntil ([&] { return screen.processor->isPreviewPlaying(); }, pageLimitMs)) << name << " was never read";
    }

    pumpFor (500);
    screenshot ("samples-latin1-folder.png", screen.editor->getScreenBounds());
}

TEST (SampleChooserOnDisplay, TheOpenDialogClosesWithThePlugInsWindowAndThePageHearsNothingWasChosen)
{
    EditorScreen screen (true);
    ASSERT_TRUE (screen.openSettled());

    StandInDialog::stayOpen();
    screen.perform ("openAudioFile()");
    ASSERT_TRUE (pumpUntil ([] { return StandInDialog::stayingOpen() > 0; }, pageLimitMs)) << "the Open dialog never opened";
    const auto dialogProcess = StandInDialog::stayingOpen();
    EXPECT_TRUE (StandInDialog::lastStart().contains ("--title=Open a drum loop or song")) << StandInDialog::lastStart().joinIntoString (" ");
    const auto picksBefore = screen.reading.picks.size();

    // The host closes its plug-in window and keeps the editor.
    screen.host->setVisible (false);
    const auto gone = [dialogProcess] {
        const auto stat = juce::File ("/proc/" + juce::String (dialogProcess) + "/stat").loadFileAsString();
        return stat.isEmpty() || stat.fromLastOccurrenceOf (")", false, false).trim().startsWith ("Z");
    };
    EXPECT_TRUE (pumpUntil (gone, pageLimitMs)) << "the Open dialog stayed on screen after its window closed";
    // The page, still there for the moment, hears that no file was chosen.
    EXPECT_TRUE (screen.waitUntil ([&] (const Reading& r) { return r.picks.size() > picksBefore && r.picks[r.picks.size() - 1] == "0"; }, pageLimitMs))
        << "the page never heard the pick end; it heard " << screen.reading.picks.joinIntoString (",");
    if (! gone())
        ::kill (dialogProcess, SIGKILL);
}
