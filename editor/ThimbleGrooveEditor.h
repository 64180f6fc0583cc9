#pragma once

#include "editor/DirectOutRule.h"
#include "editor/DragBar.h"
#include "editor/ExportSaves.h"
#include "editor/FileChooserSlot.h"
#include "editor/HitPump.h"
#include "editor/MessageDispatcher.h"
#include "editor/MidiDevices.h"
#include "editor/MidiTap.h"
#include "editor/NativeState.h"
#include "editor/PinnedWebView.h"
#include "editor/ResourceProvider.h"
#include "editor/SamplePicker.h"
#include "editor/SampleReader.h"
#include "editor/StretchService.h"
#include "engine/RestoreRecord.h"
#include "engine/ThimbleGrooveProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <memory>
#include <vector>

/** The one editor: the pinned web view showing the page above the export drag bar.
    It is also the status timer (every 100 ms). Message thread only. */
class ThimbleGrooveEditor : public juce::AudioProcessorEditor,
                            private juce::Timer,
                            private tg::BridgeEventSink
{
public:
    static constexpr int designWidth = 1440;
    static constexpr int designHeight = 1022;
    static constexpr int dragBarDesignHeight = 34;
    static constexpr float initialSizeFactor = 0.8333f;
    static constexpr float smallestSizeFactor = 0.6f;
    static constexpr float largestSizeFactor = 2.0f;

    /** A design length at a size factor: nearest integer in single precision, ties to even. */
    static int scaledLength (int designLength, float factor);

    explicit ThimbleGrooveEditor (ThimbleGrooveProcessor&);
    /** With another way to open the sample files the page reads (a test's file on a mount
        that stopped answering). */
    ThimbleGrooveEditor (ThimbleGrooveProcessor&, tg::SampleReader::Opener openSample);
    ~ThimbleGrooveEditor() override;

    void resized() override;
    void parentHierarchyChanged() override;

    /** Every page-to-native event ("tgToNative") lands here, on the message thread. */
    void handleNativeMessage (const juce::var& message);

    float getScale() const noexcept { return scale; }
    int getReadyCount() const noexcept { return dispatcher.getReadyCount(); }
    PinnedWebView& getWebView() noexcept { return *webView; }
    juce::Rectangle<int> getDragBarBounds() const { return dragBar.getBounds(); }
    const tg::DragBar& getDragBar() const noexcept { return dragBar; }

private:
    void timerCallback() override;
    void emit (const juce::Identifier& eventId, const juce::var& payload) override;
    tg::MessageDispatcher::Services makeDispatcherServices();
    tg::DragBar::Hooks makeDragBarHooks();
    void sendStretchAnswer (const tg::StretchAnswer&);
    PinnedWebView::Options makeWebViewOptions();
    static std::unique_ptr<tg::MidiInputList> makeMidiInputList();
    void setUpStandaloneDevices();
    void tearDownStandaloneDevices();

    // Declaration order is teardown order in reverse: the web view outlives every member
    // that may still send an event through it.
    float scale = 1.0f;
    bool growsOnceInWindow = false; // shown first at the smallest size, for the host's sake
    ThimbleGrooveProcessor& processor;
    tg::ResourceProvider resourceProvider; // outlives the web view that calls it
    // The restore snapshot, ready count, chunked upload and export slot live in the dispatcher,
    // the capture number in the status timer; both outlive the web view they send through.
    tg::StatusTimer status { processor, *this };
    tg::MessageDispatcher dispatcher { processor, *this, makeDispatcherServices() };
    std::unique_ptr<PinnedWebView> webView;
    tg::FileChooserSlot fileChooser;                             // the one open dialog: picks and saves
    std::shared_ptr<bool> alive = std::make_shared<bool> (true); // copied by callbacks posted from other threads
    // Workers and dialogs that answer the page: each stops, or is closed, before the web view goes.
    tg::SamplePicker samplePicker { fileChooser, *this, alive };
    tg::SampleReader sampleReader;
    tg::ExportSaves saves { fileChooser, *this };
    tg::StretchService stretcher;
    tg::DragBar dragBar { makeDragBarHooks() };
    tg::HitPump hitPump { processor, *this };                   // plug-ins: the host's note-ons
    tg::MidiTap midiTap { processor, *this, alive };            // standalone: the MIDI devices' note-ons
    tg::MidiDeviceReport midiDevices { processor, *this, makeMidiInputList() };
    tg::DirectOutRule directOutRule { processor };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ThimbleGrooveEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThimbleGrooveEditor)
};
