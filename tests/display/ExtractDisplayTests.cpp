// The Extract screen as the editor shows it: the real embedded page in the real web helper,
// on a private X display (see with-xvfb.sh). What the page shows is read from its own DOM by a
// small script the test injects; the script reports through the page's ordinary bridge
// message for its edit state, which the processor keeps as it arrives.
#include <gtest/gtest.h>
#include "display/PageStart.h"
#include "support/DesktopDrag.h"
#include "support/DisplayEnvironment.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "editor/ThimbleGrooveEditor.h"
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

using tg::test::pageStarted;
using tg::test::pageStartLimitMs;
using tg::test::pumpFor;
using tg::test::pumpUntil;

namespace
{
constexpr int pageLimitMs = 30000;     // only reached when something is broken
constexpr int analysisLimitMs = 90000; // a decode and an analysis in the web process, on a busy machine

const juce::File artefacts (TG_ARTEFACTS_DIR);
const juce::File demoLoops (TG_DEMO_LOOPS_DIR);

constexpr const char* probePrefix = "extract-probe:";

/** Reads the screen every 300 ms and sends what it shows, again and again, so that the
    page's own edit-state messages can never hide the latest reading for long. */
constexpr const char* probeScript = R"JS(
(() => {
  const b = window.__JUCE__.backend;
  const text = (sel) => { const e = document.querySelector(sel); return e ? e.textContent : null; };
  const read = () => {
    const tempo = document.querySelector('[aria-label="Source tempo"]');
    const trans = document.querySelector('[data-testid=transients]');
    const status = document.querySelector('.tgf-status');
    // WebKit reports rectangles before the page's zoom, the window's size after it.
    const zoom = parseFloat(document.documentElement.style.zoom) || 1;
    return {
      source: text('[data-testid=source] strong'),
      grooveTitle: text('.tgf-groove .tgf-srctitle'),
      tempo: tempo ? tempo.value : null,
      tempoUnit: text('.tgf-tempo-u'),
      hits: text('[data-testid=hit-count]'),
      analysedIn: document.querySelector('[data-testid=hit-count]')?.getAttribute('data-analysed-in') ?? null,
      transientHits: trans ? trans.getAttribute('data-hits') : null,
      stats: text('[data-testid=groove-stats]'),
      cards: Array.from(document.querySelectorAll('section[aria-label], nav[aria-label]')).map((e) => e.getAttribute('aria-label')),
      captions: Array.from(document.querySelectorAll('.tgf-cap')).map((e) => e.textContent),
      songSummary: text('[data-testid=song-summary]'),
      songSegments: Array.from(document.querySelectorAll('.tgf-song-seg')).map((e) => e.getAttribute('aria-label')),
      statusBottom: status ? Math.round(status.getBoundingClientRect().bottom * zoom) : -1,
      w: innerWidth,
      h: innerHeight,
    };
  };
  // A fresh profile opens on the first-run tour; the user here has seen it.
  const skipTour = () => {
    const skip = Array.from(document.querySelectorAll('[data-testid=tour] button')).find((e) => e.textContent.trim() === 'Skip');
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

struct Reading
{
    juce::String source, grooveTitle, tempoUnit, stats, songSummary, analysedIn;
    double tempo = 0.0;
    int hits = -1, transientHits = -1, statusBottom = -1, w = 0, h = 0;
    juce::StringArray cards, captions, songSegments;
};

int leadingNumber (const juce::var& v)
{
    const auto digits = v.toString().retainCharacters ("0123456789");
    return digits.isEmpty() ? -1 : digits.getIntValue();
}

juce::StringArray strings (const juce::var& v)
{
    juce::StringArray out;
    if (const auto* a = v.getArray())
        for (const auto& s : *a)
            out.add (s.toString());
    return out;
}

/** The editor with the real page, and the newest reading the probe sent. */
struct ExtractScreen
{
    ExtractScreen()
    {
        editor = std::make_unique<ThimbleGrooveEditor> (*processor);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    ~ExtractScreen()
    {
        editor.reset();
        pumpFor (200); // the view retires its embedding window on the message loop
    }

    ::testing::AssertionResult startProbe()
    {
        if (auto started = pageStarted (*editor); ! started)
            return started;
        editor->getWebView().evaluateJavascript (juce::String (probeScript).replace ("%PREFIX%", probePrefix));
        if (! pumpUntil ([&] { return refresh(); }, pageStartLimitMs))
            return ::testing::AssertionFailure() << "the probe never reported";
        return ::testing::AssertionSuccess();
    }

    /** True once any reading has arrived; keeps the newest. */
    bool refresh()
    {
        const auto ui = processor->getRestoreSnapshot().uiState;
        if (ui.startsWith (probePrefix) && ui != lastText)
        {
            lastText = ui;
            const auto v = juce::JSON::parse (ui.substring ((int) std::strlen (probePrefix)));
            reading.source = v["source"].toString();
            reading.grooveTitle = v["grooveTitle"].toString();
            reading.tempo = v["tempo"].toString().getDoubleValue();
            reading.tempoUnit = v["tempoUnit"].toString();
            reading.hits = leadingNumber (v["hits"]);
            reading.analysedIn = v["analysedIn"].toString();
            reading.transientHits = v["transientHits"].isVoid() ? -1 : leadingNumber (v["transientHits"]);
            reading.stats = v["stats"].toString();
            reading.cards = strings (v["cards"]);
            reading.captions = strings (v["captions"]);
            reading.songSummary = v["songSummary"].isVoid() ? juce::String() : v["songSummary"].toString();
            reading.songSegments = strings (v["songSegments"]);
            reading.statusBottom = (int) v["statusBottom"];
            reading.w = (int) v["w"];
            reading.h = (int) v["h"];
        }
        return lastText.isNotEmpty();
    }

    bool waitUntil (const std::function<bool (const Reading&)>& shows, int limitMs)
    {
        return pumpUntil ([&] { return refresh() && shows (reading); }, limitMs);
    }

    std::unique_ptr<ThimbleGrooveProcessor> processor = tg::test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<ThimbleGrooveEditor> editor;
    juce::String lastText;
    Reading reading;
};

bool grooveShown (const Reading& r)
{
    return r.hits > 0 && r.stats.contains ("Bars") && ! r.stats.contains (juce::String::fromUTF8 ("\u2014"));
}

/** The demo loop files carry their tempo in their names, "<title>-<bpm>-<hash>.wav". */
double demoTempoFor (const juce::String& shownName)
{
    const auto title = shownName.upToFirstOccurrenceOf (" ", false, false).toLowerCase();
    for (const auto& f : demoLoops.findChildFiles (juce::File::findFiles, false, title + "-*.wav"))
    {
        const auto parts = juce::StringArray::fromTokens (f.getFileNameWithoutExtension(), "-", "");
        if (parts.size() == 3 && parts[1].containsOnly ("0123456789"))
            return parts[1].getDoubleValue();
    }
    return 0.0;
}

juce::Image screenshot (const juce::String& name, juce::Rectangle<int> area)
{
    artefacts.createDirectory();
    const auto file = artefacts.getChildFile (name);
    file.deleteFile();
    juce::ChildProcess import;
    const auto crop = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" + juce::String (area.getX()) + "+" + juce::String (area.getY());
    if (import.start (juce::StringArray { "import", "-window", "root", "-crop", crop, "+repage", file.getFullPathName() }))
        import.waitForProcessToFinish (20000);
    return juce::ImageFileFormat::loadFrom (file);
}

/** A two-bar groove at `bpm`: a hat on every eighth, the kick on one and three, the snare on
    two and four, so 16 strikes, each kick and snare landing with a hat. */
constexpr int loopStrikes = 16;

bool writeDrumLoop (const juce::File& file, double bpm, int repeats = 1)
{
    constexpr double rate = 44100.0;
    const double eighth = 30.0 / bpm;
    const int strikes = loopStrikes * repeats;
    const int length = (int) std::lround (eighth * strikes * rate);
    juce::AudioBuffer<float> audio (1, length);
    audio.clear();
    juce::Random noise (8);

    auto strike = [&] (int start, double seconds, auto&& sample) {
        const int n = std::min ((int) (seconds * rate), length - start);
        for (int i = 0; i < n; ++i)
            audio.addSample (0, start + i, (float) sample (i / rate));
    };
    for (int step = 0; step < strikes; ++step)
    {
        const int at = (int) std::lround (step * eighth * rate);
        float previous = 0.0f;
        strike (at, 0.05, [&] (double t) { // hat: differenced noise is bright
            const float white = noise.nextFloat() * 2.0f - 1.0f;
            const float bright = white - previous;
            previous = white;
            return 0.2 * bright * std::exp (-t / 0.012);
        });
        if (step % 4 == 0)
            strike (at, 0.4, [] (double t) { // kick: a falling sine
                const double phase = juce::MathConstants<double>::twoPi * (50.0 * t + 70.0 * 0.04 * (1.0 - std::exp (-t / 0.04)));
                return 0.8 * std::sin (phase) * std::exp (-t / 0.12);
            });
        else if (step % 4 == 2)
            strike (at, 0.25, [&] (double t) { // snare: noise over a short tone
                const double body = std::sin (juce::MathConstants<double>::twoPi * 190.0 * t) * std::exp (-t / 0.03);
                return (0.45 * (noise.nextFloat() * 2.0f - 1.0f) + 0.3 * body) * std::exp (-t / 0.07);
            });
    }

    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    out.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer (audio, 0, length);
}

/** Drags the file from the desktop onto the faceplate until the page names it as its source.
    A drag that the source starts late (a loaded machine) can stay open with no button down;
    Escape ends it cleanly before the source goes, so the editor never answers a window that
    no longer exists. Then the drag is tried again from the start. */
bool dropFromDesktop (ExtractScreen& screen, const juce::File& file)
{
    tg::test::DesktopDrag drag (TG_DRAG_SOURCE, { file.getFullPathName() });
    bool dropped = false;
    for (int attempt = 0; attempt < 3 && ! dropped; ++attempt)
    {
        if (! drag.begin (pageLimitMs))
            return false;
        drag.run ({ 600, 420 }, pageLimitMs);
        dropped = screen.waitUntil ([&] (const Reading& r) { return r.source == file.getFileName(); }, 20000);
        drag.end (dropped);
    }
    return dropped;
}

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new tg::test::DisplayEnvironment ("tg-extract-display"));
} // namespace

//==============================================================================
TEST (ExtractOnDisplay, TheEditorShowsTheExtractScreenWithTheDemoLoopsGroove)
{
    ExtractScreen screen;
    ASSERT_TRUE (screen.startProbe());
    ASSERT_TRUE (screen.waitUntil (grooveShown, analysisLimitMs))
        << "no groove on screen; last shown source '" << screen.reading.source << "', stats '" << screen.reading.stats << "'";

    const auto& r = screen.reading;
    const double demoTempo = demoTempoFor (r.source);
    ASSERT_GT (demoTempo, 0.0) << "'" << r.source << "' is none of the demo loops";
    EXPECT_EQ (r.grooveTitle, r.source);
    EXPECT_EQ (r.tempo, demoTempo) << "a demo loop opens at its own tempo";
    EXPECT_EQ (r.tempoUnit, "BPM") << "the tempo of a demo loop is known, not estimated";
    EXPECT_GT (r.hits, 8);
    EXPECT_EQ (r.analysedIn, "worker") << "the analysis worker loads from the editor's own scheme";
    EXPECT_EQ (r.transientHits, r.hits) << "the Transients row draws every counted hit";
    for (const auto* card : { "Groove", "Detect" })
        EXPECT_TRUE (r.cards.contains (card)) << card;
    for (const auto* caption : { "Transients", "MIDI Out" })
        EXPECT_TRUE (r.captions.contains (caption)) << caption;

    // The page fills the web view, and the status bar sits on its bottom edge. On a loaded
    // machine the helper's window can take its size after the page has shown the groove.
    const auto view = screen.editor->getWebView().getBounds();
    EXPECT_TRUE (screen.waitUntil ([&] (const Reading& now) { return now.w == view.getWidth() && now.h == view.getHeight(); }, pageLimitMs))
        << "the page never filled the " << view.getWidth() << "x" << view.getHeight() << " web view: " << r.w << "x" << r.h;
    EXPECT_NEAR (r.statusBottom, r.h, 1);

    // A painted faceplate, not an empty view: many distinct colours, once the groove's last
    // frame has reached the screen.
    juce::Image shot;
    std::set<juce::uint32> colours;
    pumpUntil ([&] {
        pumpFor (300);
        shot = screenshot ("extract-editor-1200x852.png", screen.editor->getScreenBounds());
        colours.clear();
        for (int y = 0; y < shot.getHeight(); y += 7)
            for (int x = 0; x < shot.getWidth(); x += 7)
                colours.insert (shot.getPixelAt (x, y).getARGB());
        return colours.size() > 64u;
    }, pageLimitMs);
    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (shot.getWidth(), 1200);
    EXPECT_EQ (shot.getHeight(), 852);
    EXPECT_GT (colours.size(), 64u);
}

TEST (ExtractOnDisplay, AWavFileDraggedFromTheDesktopIsLoadedAndAnalysed)
{
    constexpr double loopTempo = 120.0;
    // A folder of its own: the file keeps a plain name that the screen must show, and runs
    // side by side never share it.
    struct Folder
    {
        juce::File dir = juce::File::createTempFile ("tg-dragged");
        Folder() { dir.createDirectory(); }
        ~Folder() { dir.deleteRecursively(); }
    } folder;
    const auto file = folder.dir.getChildFile ("desk drum loop.wav");
    ASSERT_TRUE (writeDrumLoop (file, loopTempo));

    ExtractScreen screen;
    ASSERT_TRUE (screen.startProbe());
    // Drop only onto a settled screen, so the demo's own load cannot win over the file.
    ASSERT_TRUE (screen.waitUntil (grooveShown, analysisLimitMs)) << "the demo loop's groove never showed";
    const auto demoName = screen.reading.source;
    ASSERT_NE (demoName, file.getFileName());

    const bool dropped = dropFromDesktop (screen, file);
    ASSERT_TRUE (dropped) << "the drop never reached the page; the screen shows '" << screen.reading.source << "'";
    ASSERT_TRUE (screen.waitUntil ([&] (const Reading& r) { return r.source == file.getFileName() && grooveShown (r); }, analysisLimitMs))
        << "the dropped file was never analysed; the screen shows '" << screen.reading.source << "'";

    const auto& r = screen.reading;
    EXPECT_EQ (r.grooveTitle, file.getFileName());
    EXPECT_EQ (r.tempoUnit, juce::String::fromUTF8 ("BPM \u00b7 est")) << "a dropped file's tempo is estimated";
    // The estimate may land on the loop's half or double.
    const double octaves = std::log2 (r.tempo / loopTempo);
    EXPECT_NEAR (octaves, std::round (octaves), 0.02) << r.tempo;
    EXPECT_LE (std::abs (std::round (octaves)), 1.0) << r.tempo;
    // Every strike found once, give or take the odd one a detector may merge or split.
    EXPECT_NEAR (r.hits, loopStrikes, 2);
    EXPECT_EQ (r.transientHits, r.hits);

    screenshot ("extract-editor-dropped.png", screen.editor->getScreenBounds());
}

TEST (ExtractOnDisplay, ALongTakeDraggedFromTheDesktopOpensTheSongOverview)
{
    struct Folder
    {
        juce::File dir = juce::File::createTempFile ("tg-song");
        Folder() { dir.createDirectory(); }
        ~Folder() { dir.deleteRecursively(); }
    } folder;
    // 48 bars at 120 BPM: a song even if the tempo is heard at its half.
    const auto file = folder.dir.getChildFile ("long take.wav");
    ASSERT_TRUE (writeDrumLoop (file, 120.0, 24));

    ExtractScreen screen;
    ASSERT_TRUE (screen.startProbe());
    ASSERT_TRUE (screen.waitUntil (grooveShown, analysisLimitMs)) << "the demo loop's groove never showed";
    ASSERT_TRUE (dropFromDesktop (screen, file)) << "the drop never reached the page; the screen shows '" << screen.reading.source << "'";
    ASSERT_TRUE (screen.waitUntil ([] (const Reading& r) { return r.songSummary.isNotEmpty(); }, analysisLimitMs))
        << "no song overview; the screen shows '" << screen.reading.source << "', stats '" << screen.reading.stats << "'";

    const auto& r = screen.reading;
    EXPECT_TRUE (r.cards.contains ("Song map"));
    // "1:36 · 48 bars. Found 1 groove. Pick one to open it in the editor."
    const auto time = r.songSummary.upToFirstOccurrenceOf (juce::String::fromUTF8 (" \u00b7 "), false, false);
    EXPECT_TRUE (time.matchesWildcard ("?:??", false)) << r.songSummary;
    const auto bars = r.songSummary.fromFirstOccurrenceOf (juce::String::fromUTF8 (" \u00b7 "), false, false).getIntValue();
    EXPECT_TRUE (bars == 48 || bars == 24 || bars == 96) << r.songSummary;
    EXPECT_TRUE (r.songSummary.contains (" bars. Found ")) << r.songSummary;
    ASSERT_FALSE (r.songSegments.isEmpty());
    const auto segments = r.songSegments.joinIntoString (" | ");
    EXPECT_TRUE (segments.contains (juce::String::fromUTF8 ("Groove A \u00b7 bar "))) << segments;
    EXPECT_FALSE (r.captions.contains ("MIDI Out")) << "the overview stands in place of the editor";

    pumpFor (1000); // the overview's last frame reaches the screen
    screenshot ("extract-editor-song-overview.png", screen.editor->getScreenBounds());
}
