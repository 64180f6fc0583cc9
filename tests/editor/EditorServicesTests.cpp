/*
 * Drives the editor's bridge directly with the messages a page would send, then checks their
 * effects on the processor and on the drag bar. It also checks that closing the editor while its
 * worker jobs run leaves the processor usable. Messages are built as juce::var objects, and sounds
 * as base64 WAV made from a sine tone.
 */
#include <gtest/gtest.h>
#include "support/MessageLoop.h"
#include "support/ProcessorHarness.h"
#include "support/TempFolder.h"
#include "editor/ThimbleGrooveEditor.h"
#include "editor/WavCodec.h"

using namespace tg::test;

// Headless: the editor's web view shows its message (no helper beside this program), while
// the bridge behind it runs as in a host.

namespace
{
juce::var message (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    // juce::var reference-counts the DynamicObject, so the returned var owns the raw new.
    auto* o = new juce::DynamicObject();
    for (const auto& [k, v] : fields)
        o->setProperty (k, v);
    return juce::var (o);
}

juce::String toneWav (int frames)
{
    juce::AudioBuffer<float> tone (1, frames);
    // A half-amplitude sine at 0.05 radians a sample, so the data is not silence.
    for (int i = 0; i < frames; ++i)
        tone.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
    return tg::encodeWavBase64 (tone, 44100.0);
}

juce::Colour barPixel (const ThimbleGrooveEditor& editor)
{
    const auto& bar = editor.getDragBar();
    juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true);
    juce::Graphics g (image);
    // paintEntireComponent is not const; the cast only lets the const editor be drawn into a
    // separate image.
    const_cast<tg::DragBar&> (bar).paintEntireComponent (g, false);
    // Samples a point 4 px from the right edge at mid-height, which the export must change.
    return image.getPixelAt (bar.getWidth() - 4, bar.getHeight() / 2);
}
} // namespace

TEST (EditorServices, KitMessagesAndTheExportReachTheProcessorAndTheBar)
{
    becomeMessageThread();
    auto processor = makeProcessor();
    ThimbleGrooveEditor editor (*processor);

    // 441 frames at 44100 Hz is 10 ms of tone.
    editor.handleNativeMessage (message ({ { "type", "kitSample" }, { "note", 38 }, { "base64", toneWav (441) } }));
    EXPECT_TRUE (processor->isKitSlotLoaded (38));
    editor.handleNativeMessage (message ({ { "type", "kitMidi" }, { "on", false }, { "velCurve", 2.0 } }));
    EXPECT_FALSE (processor->isKitMidiOn());
    EXPECT_FLOAT_EQ (processor->getVelocityCurve(), 2.0f);
    editor.handleNativeMessage (message ({ { "type", "kitClear" } }));
    EXPECT_FALSE (processor->isKitSlotLoaded (38));

    const auto empty = barPixel (editor);
    editor.handleNativeMessage (message ({ { "type", "exportState" }, { "filename", "loop-groove.mid" }, { "base64", "TVRoZA==" } }));
    const auto full = barPixel (editor);
    EXPECT_NE (empty.getARGB(), full.getARGB()) << "the bar shows the export";
    // An exportState without a file returns the bar to its empty look.
    editor.handleNativeMessage (message ({ { "type", "exportState" } }));
    EXPECT_EQ (barPixel (editor).getARGB(), empty.getARGB());
}

TEST (EditorServices, ClosingTheEditorWhileItsWorkersRunLeavesTheHostRunning)
{
    becomeMessageThread();
    auto processor = makeProcessor();
    TempFolder t;
    const auto sample = t["kick.wav"];
    juce::MemoryOutputStream bytes;
    juce::Base64::convertFromBase64 (bytes, toneWav (44100 * 5));
    sample.replaceWithData (bytes.getData(), bytes.getDataSize());
    const auto longLoop = toneWav (44100 * 20);

    // The three rounds pump 0, 30 and 60 ms before closing, catching the workers at different
    // points in their jobs.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("editor " + juce::String (round + 1));
        auto editor = std::make_unique<ThimbleGrooveEditor> (*processor);
        editor->handleNativeMessage (message ({ { "type", "stretchAudio" }, { "reqId", "s1" }, { "base64", longLoop }, { "ratio", 0.5 } }));
        editor->handleNativeMessage (message ({ { "type", "stretchAudio" }, { "reqId", "s2" }, { "base64", longLoop }, { "ratio", 2.0 } }));
        editor->handleNativeMessage (message ({ { "type", "readSample" }, { "id", "r1" }, { "path", sample.getFullPathName() } }));
        // Let the workers get into their jobs, or close at once.
        pumpFor (round * 30);
        editor.reset();
        pumpFor (100); // answers posted before the close find nobody
    }
    processor->prepareToPlay (44100.0, 256);
    runConstantBlock (*processor, 256, { 0.25f, 0.25f });
    // The closed editors' stretch and read jobs left no preview playing.
    EXPECT_FALSE (processor->isPreviewPlaying());
}
