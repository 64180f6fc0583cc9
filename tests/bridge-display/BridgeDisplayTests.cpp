// Runs on an X display (see tests/display/with-xvfb.sh) with the real tg-webhost beside this
// program: the editor shows the embedded page, which talks to the native side for real.
#include <gtest/gtest.h>
#include "support/DisplayEnvironment.h"
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "editor/ThimbleGrooveEditor.h"
#include "engine/SavedState.h"

#include <cstdlib>

using tg::test::pumpFor;
using tg::test::pumpUntil;

namespace
{
constexpr int pageLimitMs = 30000; // only reached when something is broken

/** Injected into the page once it is ready: listens as the page does, asks for a second
    handshake, reads "restore.wav", notes the MIDI events, and reports through a message the
    native side stores. */
constexpr const char* probeScript = R"JS(
(() => {
  const b = window.__JUCE__.backend;
  const seen = { pushes: 0, keys: [], bpms: [], restore: null, midiDevices: null, midiIn: [] };
  b.addEventListener('tgMidiDevices', (d) => { seen.midiDevices = d; });
  b.addEventListener('tgMidiIn', (m) => { seen.midiIn.push([m.note, m.velocity, m.played]); });
  b.addEventListener('tgFromNative', (s) => {
    seen.pushes++;
    seen.keys = Object.keys(s);
    seen.bpms.push(s.hostBpm);
  });
  b.addEventListener('tgRestore', (r) => { seen.restore = { keys: Object.keys(r), name: r.name, bpm: r.bpm, demo: r.demo, hasEdits: r.uiState.length > 0 }; });
  b.emitEvent('tgToNative', { type: 'ready' });
  setTimeout(async () => {
    let wav = -1, head = '';
    try {
      const r = await fetch('restore.wav');
      const bytes = new Uint8Array(await r.arrayBuffer());
      wav = r.ok ? bytes.length : -r.status;
      head = String.fromCharCode(...bytes.slice(0, 4));
    } catch (e) { wav = -1; }
    b.emitEvent('tgToNative', { type: 'uiState', json: 'probe:' + JSON.stringify(Object.assign(seen, { wav, head })) });
  }, 1500);
})();
)JS";

juce::MemoryBlock sourceWav()
{
    juce::MemoryBlock wav (4000, true);
    std::memcpy (wav.getData(), "RIFF", 4);
    for (size_t i = 4; i < wav.getSize(); ++i)
        wav[i] = (char) (i * 7);
    return wav;
}

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new tg::test::DisplayEnvironment ("tg-bridge-display"));
} // namespace

TEST (BridgeOnDisplay, AReopenedProjectReachesThePageWithItsAudioAndTheStateKeepsComing)
{
    // The project as a host saved it, restored into a new processor.
    juce::MemoryBlock project;
    {
        auto saver = tg::test::makeProcessor();
        saver->setSource ("Take 3.wav", 104.0, false, sourceWav());
        saver->setUiState ("{\"gridDiv\":16,\"feelTiming\":0.8}");
        saver->getStateInformation (project);
    }
    auto processor = tg::test::makeProcessor();
    processor->setStateInformation (project.getData(), (int) project.getSize());
    processor->clearKit();   // the host's notes below reach the page unvoiced: no pad plays them
    processor->prepareToPlay (44100.0, 256);

    auto editor = std::make_unique<ThimbleGrooveEditor> (*processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getReadyCount() >= 1; }, pageLimitMs)) << "the page never sent ready";

    const int readiesBefore = editor->getReadyCount();
    editor->getWebView().evaluateJavascript (probeScript);

    // Twenty notes from the host's MIDI track, once the probe listens (its ready has been
    // answered), in a block that tells the host's tempo for the first time.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getReadyCount() > readiesBefore; }, pageLimitMs)) << "the probe never sent ready";
    tg::test::FakePlayHead head;
    juce::AudioPlayHead::PositionInfo position;
    position.setBpm (97.0);
    head.position = position;
    processor->setPlayHead (&head);
    {
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        juce::MidiBuffer midi;
        for (int i = 0; i < 20; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (10, 30 + i, (juce::uint8) (100 + i)), i);
        processor->processBlock (block, midi);
    }

    juce::var report;
    ASSERT_TRUE (pumpUntil ([&] {
        const auto ui = processor->getRestoreSnapshot().uiState;
        if (! ui.startsWith ("probe:"))
            return false;
        report = juce::JSON::parse (ui.substring (6));
        return true;
    }, pageLimitMs)) << "the probe never reported";

    // The native state keeps coming with its fields in order: the answer to the second ready,
    // then the host's tempo once the host told it; a state that says nothing new is not sent
    // again ten times a second.
    const auto* bpms = report["bpms"].getArray();
    ASSERT_NE (bpms, nullptr);
    ASSERT_GE (bpms->size(), 2);
    EXPECT_EQ ((double) bpms->getFirst(), 0.0);
    EXPECT_EQ ((double) bpms->getLast(), 97.0);
    EXPECT_LT ((int) report["pushes"], 5);
    juce::StringArray keys;
    for (const auto& k : *report["keys"].getArray())
        keys.add (k.toString());
    EXPECT_EQ (keys, (juce::StringArray { "capturing", "seconds", "hostBpm", "captureId", "previewPlaying",
                                          "previewArmed", "hostPlaying", "version" }));

    // The second ready gets the project's source back, and "restore.wav" serves its bytes.
    const auto restore = report["restore"];
    ASSERT_TRUE (restore.isObject()) << "no tgRestore after the second ready";
    EXPECT_EQ (restore["name"].toString(), "Take 3.wav");
    EXPECT_EQ ((double) restore["bpm"], 104.0);
    EXPECT_FALSE ((bool) restore["demo"]);
    EXPECT_TRUE ((bool) restore["hasEdits"]);
    EXPECT_EQ ((int) report["wav"], (int) sourceWav().getSize());
    EXPECT_EQ (report["head"].toString(), "RIFF");

    // A plug-in answers ready with MIDI from the host, and passes the host's notes on in order.
    EXPECT_EQ (juce::JSON::toString (report["midiDevices"], true), R"({"names": [], "host": true})");
    const auto* notes = report["midiIn"].getArray();
    ASSERT_NE (notes, nullptr);
    ASSERT_EQ (notes->size(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (juce::JSON::toString ((*notes)[i], true), "[" + juce::String (30 + i) + ", " + juce::String (100 + i) + ", false]");

    editor.reset();
    processor->setPlayHead (nullptr);
    pumpFor (200);
}
