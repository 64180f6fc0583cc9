// Keys played along in the editor as the standalone runs it: the real page in the real web
// helper on a private X display, a processor called in real time, the groove playing in MIDI
// mode with Rec armed, and real presses (XTest) on the snare key while a probe in the page keeps
// its thread busy between each press and the key's own handler. Each note must be written where
// the processor's loop stood at the press's own time (its event's time stamp), and that time
// must be the press, not the moment its handler ran. The probe reports through the page's
// ordinary edit-state message, which the processor keeps as it arrives.
#include <gtest/gtest.h>
#include "support/DisplayEnvironment.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/RealTimeHost.h"
#include "support/XTestPointer.h"
#include "editor/ThimbleGrooveEditor.h"

#include <cmath>
#include <chrono>
#include <cstring>

using tg::test::pumpFor;
using tg::test::pumpUntil;

namespace
{
constexpr int pageLimitMs = 30000;     // only reached when something is broken
constexpr int analysisLimitMs = 90000; // a decode and an analysis in the web process, on a busy machine

constexpr const char* probePrefix = "keys-probe:";

/** Starts the groove in MIDI mode with Rec armed on the Keys lens once it shows; keeps the page
    busy for `__busyMs` after each press of a key, before the key's handler; and sends, every
    200 ms, the snare key's place, the play button's state, the loop's length, the notes the
    page's own edit state adds, and each press's own time (on the wall clock) with how long
    after it the page was free again. */
constexpr const char* probeScript = R"JS(
(() => {
  const b = window.__JUCE__.backend;
  const emit = b.emitEvent.bind(b);
  const KEY = '.tgf-key[data-voice=mid]';
  let added = [];
  let loopSec = 0;
  const presses = [];
  window.__busyMs = 0;
  b.emitEvent = (id, payload) => {
    const type = id === 'tgToNative' && payload ? payload.type : null;
    if (type === 'uiState') {
      try {
        const notes = JSON.parse(payload.json).addedNotes;
        added = (Array.isArray(notes) ? notes : Object.values(notes || {})).slice().sort((x, y) => x.id - y.id).map((n) => n.timeSec);
      } catch (e) {}
    }
    if (type === 'previewBuffer') loopSec = payload.loopEndSec;
    return emit(id, payload);
  };
  document.addEventListener('pointerdown', (e) => {
    if (!(e.target instanceof Element) || !e.target.closest('.tgf-key')) return;
    // How long the page stayed busy is timed on one clock: WebKitGTK stamps an event with the X
    // server's time, which can run some milliseconds ahead of the page's own clock.
    const start = performance.now();
    while (performance.now() < start + window.__busyMs);
    presses.push({ at: performance.timeOrigin + e.timeStamp, busy: performance.now() - start });
  }, true);
  const q = (s) => document.querySelector(s);
  const byText = (s, t) => Array.from(document.querySelectorAll(s)).find((e) => e.textContent.trim() === t);
  const step = () => {
    const skip = byText('[data-testid=tour] button', 'Skip');
    if (skip) skip.click();
    if (q('[data-testid=hit-count]')) {
      if (!q(KEY)) byText('.tgf-lens', 'Keys')?.click();
      else if (!q('.tgf-rec[data-armed=true]')) q('.tgf-rec').click();
      else if (byText('[aria-label="Audition mode"] button', 'MIDI')?.getAttribute('data-on') !== 'true') byText('[aria-label="Audition mode"] button', 'MIDI')?.click();
      else if (q('.tgf-play')?.getAttribute('data-state') === 'idle') q('.tgf-play').click();
    }
    const key = q(KEY + ' rect');
    const zoom = parseFloat(document.documentElement.style.zoom) || 1;
    let point = null;
    if (key) {
      const r = key.getBoundingClientRect();
      point = [Math.round((r.left + r.width / 2) * zoom), Math.round((r.top + r.height * 0.75) * zoom)];
    }
    const reading = { key: point, play: q('.tgf-play')?.getAttribute('data-state') ?? null, loopSec, added, presses };
    emit('tgToNative', { type: 'uiState', json: '%PREFIX%' + JSON.stringify(reading) });
  };
  step();
  setInterval(step, 200);
})();
)JS";

/** The shorter distance round a loop of `length` seconds between two places in it. */
double apart (double a, double b, double length)
{
    const double d = std::fmod (std::abs (a - b), length);
    return std::min (d, length - d);
}

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new tg::test::DisplayEnvironment ("tg-keys-display"));
} // namespace

//==============================================================================
TEST (KeysOnDisplay, AKeyPlayedAlongIsWrittenWhereTheLoopStoodAtThePressHoweverLateItsHandlerRuns)
{
    tg::test::XTestPointer pointer;
    ASSERT_TRUE (pointer.isUsable()) << "no X display with the XTest extension";

    auto processor = tg::test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    tg::test::RealTimeHost host (*processor);
    auto editor = std::make_unique<ThimbleGrooveEditor> (*processor);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    ASSERT_TRUE (pumpUntil ([&] { return editor->getReadyCount() >= 1; }, pageLimitMs)) << "the page never became ready";
    editor->getWebView().evaluateJavascript (juce::String (probeScript).replace ("%PREFIX%", probePrefix));

    juce::var reading;
    const auto refresh = [&] {
        const auto ui = processor->getRestoreSnapshot().uiState;
        if (ui.startsWith (probePrefix))
            reading = juce::JSON::parse (ui.substring ((int) std::strlen (probePrefix)));
        return reading.isObject();
    };
    const bool playing = pumpUntil ([&] {
        return refresh() && reading["play"].toString() == "on" && processor->isLoopPlaying() && (double) reading["loopSec"] > 0.0;
    }, analysisLimitMs);
    ASSERT_TRUE (playing) << "the groove never played: " << juce::JSON::toString (reading, true);
    pumpFor (1500); // the page has heard where the loop stands a good few times

    const auto view = editor->getWebView().getScreenPosition();
    pointer.moveTo (view.x + (int) reading["key"][0], view.y + (int) reading["key"][1]);
    pumpFor (300);

    const double length = reading["loopSec"];
    const int before = reading["added"].size();
    const int busyMs[] = { 0, 300, 1000 };
    // Where the loop stands, put back on the blocks' own time where a busy machine started the
    // last block late, and the wall-clock moment of the reading.
    struct Reading
    {
        double loopSec, wallMs;
    };
    const auto loopNow = [&] {
        const double wall = std::chrono::duration<double, std::milli> (std::chrono::system_clock::now().time_since_epoch()).count();
        return Reading { std::fmod (processor->getLoopPositionNow() + host.lateSeconds(), length), wall };
    };
    std::vector<Reading> pressed;
    for (const int busy : busyMs)
    {
        editor->getWebView().evaluateJavascript ("window.__busyMs = " + juce::String (busy) + ";");
        pumpFor (500 + busy / 3);
        pressed.push_back (loopNow());
        pointer.press();
        const int count = (int) pressed.size();
        ASSERT_TRUE (pumpUntil ([&] { return refresh() && reading["added"].size() >= before + count; }, pageLimitMs))
            << "the press with the page busy for " << busy << " ms wrote no note";
        pointer.release();
    }

    for (int i = 0; i < (int) std::size (busyMs); ++i)
    {
        const double written = reading["added"][before + i];
        const auto& press = reading["presses"][i];
        // The page was busy for the time set before its key's handler.
        EXPECT_GE ((double) press["busy"], busyMs[i] - 1.0) << "press " << i;
        // The press's own time is the press, not the moment its handler ran: it lies within what
        // the engine's clocks and a busy machine leave of the moment the press was sent.
        const double stampedAfterMs = (double) press["at"] - pressed[(size_t) i].wallMs;
        EXPECT_GT (stampedAfterMs, -20.0) << "press " << i;
        EXPECT_LT (stampedAfterMs, 250.0) << "press " << i << ", with the page busy for " << busyMs[i] << " ms";
        // The note is where the loop stood at that moment, within 10 ms.
        const double stood = std::fmod (pressed[(size_t) i].loopSec + stampedAfterMs / 1000.0 + length, length);
        EXPECT_LE (apart (written, stood, length), 0.010)
            << "busy " << busyMs[i] << " ms: written at " << written << " s; the loop stood at " << stood << " s at the press ("
            << stampedAfterMs << " ms after it was sent), of a " << length << " s loop";
    }

    editor.reset();
    pumpFor (200); // the view retires its embedding window on the message loop
}
