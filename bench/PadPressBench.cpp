// Press to sound of a pad: the editor with the real page and web helper on an X display, a real
// press (through XTest) on the snare key of the Keys lens, and the milliseconds until the
// processor starts the one-shot that sounds it. A probe in the page says where the time goes
// there: from the press to its handler, and from the handler to the message leaving the page,
// with the size of what left. Run through bench/pad-press.sh.
#include "editor/ThimbleGrooveEditor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/RealTimeHost.h"
#include "tests/support/XTestPointer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
using tg::test::pumpFor;
using tg::test::pumpUntil;

constexpr const char* probePrefix = "pad-press-probe:";

/** Opens the Keys lens once a groove shows, notes every press of the snare key (its own time,
    when its handler ran, when the shot left and how long its text was) and sends what it knows
    as the page's edit state every 300 ms. */
constexpr const char* probeScript = R"JS(
(() => {
  const b = window.__JUCE__.backend;
  const emit = b.emitEvent.bind(b);
  const KEY = '.tgf-key[data-voice=mid]';
  const presses = [];
  let kitSamples = 0;
  let pending = null;
  window.addEventListener('pointerdown', (e) => {
    if (!(e.target instanceof Element) || !e.target.closest(KEY)) return;
    pending = { at: e.timeStamp, handler: performance.now(), epochAt: performance.timeOrigin + e.timeStamp, sent: -1, chars: 0, byNote: false };
    presses.push(pending);
  }, true);
  b.emitEvent = (id, payload) => {
    const type = id === 'tgToNative' && payload ? payload.type : null;
    if (type === 'kitSample') kitSamples++;
    if (type === 'previewShot' && pending && pending.sent < 0) {
      pending.sent = performance.now();
      pending.chars = typeof payload.base64 === 'string' ? payload.base64.length : 0;
      pending.byNote = typeof payload.note === 'number';
    }
    return emit(id, payload);
  };
  const read = () => {
    const key = document.querySelector(KEY + ' rect');
    const zoom = parseFloat(document.documentElement.style.zoom) || 1;
    let point = null;
    if (key) {
      const r = key.getBoundingClientRect();
      point = [Math.round((r.left + r.width / 2) * zoom), Math.round((r.top + r.height * 0.75) * zoom)];
    }
    return { key: point, kitSamples, presses };
  };
  const step = () => {
    const skip = Array.from(document.querySelectorAll('[data-testid=tour] button')).find((e) => e.textContent.trim() === 'Skip');
    if (skip) skip.click();
    if (document.querySelector('[data-testid=hit-count]') && !document.querySelector(KEY)) {
      const lens = Array.from(document.querySelectorAll('.tgf-lens')).find((e) => e.textContent.trim() === 'Keys');
      if (lens) lens.click();
    }
    emit('tgToNative', { type: 'uiState', json: '%PREFIX%' + JSON.stringify(read()) });
  };
  step();
  setInterval(step, 300);
})();
)JS";

/** Runs the message loop until `done`, looking between messages and every 0.1 ms when idle. */
bool spinUntil (const std::function<bool()>& done, double timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    return true;
}

juce::var probeReading (ThimbleGrooveProcessor& processor)
{
    const auto ui = processor.getRestoreSnapshot().uiState;
    if (! ui.startsWith (probePrefix))
        return {};
    return juce::JSON::parse (ui.substring ((int) std::strlen (probePrefix)));
}

/** Milliseconds since 1970, the clock the page's `performance.timeOrigin` counts from. */
double epochMs()
{
    return std::chrono::duration<double, std::milli> (std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Spread
{
    double median = 0, p90 = 0, max = 0;
};

Spread spreadOf (std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort (v.begin(), v.end());
    return { v[v.size() / 2], v[std::min (v.size() - 1, v.size() * 9 / 10)], v.back() };
}
} // namespace

int main (int argc, char** argv)
{
    const int presses = argc > 1 ? std::max (3, std::atoi (argv[1])) : 30;

    juce::ScopedJuceInitialiser_GUI gui;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    // A plug-in in a host that calls it in real time: the page hears of the host's MIDI and
    // hands the processor its kit, as in a session.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    ThimbleGrooveProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    tg::test::RealTimeHost host (processor);

    tg::test::XTestPointer pointer;
    if (! pointer.isUsable())
    {
        std::fprintf (stderr, "no X display with the XTest extension\n");
        return 1;
    }

    auto editor = std::make_unique<ThimbleGrooveEditor> (processor);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    if (! pumpUntil ([&] { return editor->getReadyCount() > 0; }, 30000))
    {
        std::fprintf (stderr, "the page sent no event within 30 s\n");
        return 1;
    }
    editor->getWebView().evaluateJavascript (juce::String (probeScript).replace ("%PREFIX%", probePrefix));

    juce::var reading;
    const bool ready = pumpUntil ([&] {
        reading = probeReading (processor);
        return reading["key"].isArray() && (int) reading["kitSamples"] > 0;
    }, 120000);
    if (! ready)
    {
        std::fprintf (stderr, "the Keys lens never showed, or the kit never went to the processor: %s\n",
                      juce::JSON::toString (reading, true).toRawUTF8());
        return 1;
    }
    pumpFor (1500); // the kit upload and the page's first renders are over

    const auto view = editor->getWebView().getScreenPosition();
    pointer.moveTo (view.x + (int) reading["key"][0], view.y + (int) reading["key"][1]);
    pumpFor (300);

    std::vector<double> toSound, pressedAt;
    int silent = 0;
    for (int i = 0; i < presses; ++i)
    {
        processor.stopPreview();
        pumpFor (350); // past the key's light, the page idle again
        const auto start = juce::Time::getMillisecondCounterHiRes();
        pressedAt.push_back (epochMs());
        pointer.press();
        if (spinUntil ([&] { return processor.isPreviewPlaying(); }, 3000))
            toSound.push_back (juce::Time::getMillisecondCounterHiRes() - start);
        else
            ++silent;
        pointer.release();
    }
    pumpFor (700);
    reading = probeReading (processor);

    std::vector<double> toHandler, handlerToSent, stampLate;
    double chars = 0;
    int byNote = 0;
    if (const auto* list = reading["presses"].getArray())
        for (const auto& p : *list)
        {
            toHandler.push_back ((double) p["handler"] - (double) p["at"]);
            if ((double) p["sent"] >= 0)
                handlerToSent.push_back ((double) p["sent"] - (double) p["handler"]);
            chars = std::max (chars, (double) p["chars"]);
            byNote += (bool) p["byNote"] ? 1 : 0;
            if (const auto i = (std::size_t) (&p - list->begin()); i < pressedAt.size())
                stampLate.push_back ((double) p["epochAt"] - pressedAt[i]);
        }

    const auto sound = spreadOf (toSound);
    const auto handler = spreadOf (toHandler);
    const auto leave = spreadOf (handlerToSent);
    const auto stamp = spreadOf (stampLate);
    std::printf ("pad press -> one-shot started in the processor: median %.1f ms, p90 %.1f ms, max %.1f ms (%d presses, %d silent)\n",
                 sound.median, sound.p90, sound.max, (int) toSound.size(), silent);
    std::printf ("  in the page: press -> handler median %.1f ms (max %.1f); handler -> shot sent median %.1f ms (max %.1f)\n",
                 handler.median, handler.max, leave.median, leave.max);
    std::printf ("  the press's own time (event.timeStamp) after the press was sent: median %.1f ms, max %.1f ms\n", stamp.median, stamp.max);
    std::printf ("  the shot: %s, largest %.0f characters of WAV text\n",
                 byNote == (int) handlerToSent.size() && byNote > 0 ? "by the pad's note" : "as WAV text", chars);
    editor.reset();
    pumpFor (300);
    return silent == 0 ? 0 : 1;
}
