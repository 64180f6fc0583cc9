/*
 * These tests check what MidiDeviceReport sends to a RecordingSink as a "tgMidiDevices" event.
 * VST3 and AAX builds report an empty name list with a true host flag. A standalone build instead
 * lists the enabled inputs of the MidiInputList it is given, switching on each input that report
 * has not seen before. A standalone build given no list sends nothing. poll sends again only when
 * the list changes, and tick lists the devices once every pollEveryTicks ticks. FakeInputs stands
 * in for the device list and counts how often it is listed.
 */
#include <gtest/gtest.h>
#include "support/ProcessorHarness.h"
#include "support/RecordingSink.h"
#include "editor/MidiDevices.h"

using namespace tg;
using namespace tg::test;

namespace
{
/** The computer's MIDI inputs as a test sets them up; the user's switches are `enabled`. */
struct FakeInputs : MidiInputList
{
    struct Input
    {
        juce::String name, id;
        bool enabled;
    };
    std::vector<Input> inputs;
    // Counts getAvailable calls so the timer test can measure how often the report queries the
    // device list.
    int listings = 0;

    juce::Array<juce::MidiDeviceInfo> getAvailable() override
    {
        ++listings;
        juce::Array<juce::MidiDeviceInfo> result;
        for (const auto& i : inputs)
            result.add ({ i.name, i.id });
        return result;
    }
    // An id that is not in inputs counts as disabled.
    bool isEnabled (const juce::String& id) override { return find (id) != nullptr && find (id)->enabled; }
    void enable (const juce::String& id) override
    {
        if (auto* i = find (id))
            i->enabled = true;
    }
    Input* find (const juce::String& id)
    {
        for (auto& i : inputs)
            if (i.id == id)
                return &i;
        return nullptr;
    }
};

juce::StringArray reportedNames (const RecordingSink& sink)
{
    juce::StringArray names;
    // With no such event yet, the result stays an empty list.
    const auto* e = sink.last ("tgMidiDevices");
    if (e != nullptr)
        for (const auto& n : *e->payload["names"].getArray())
            names.add (n.toString());
    return names;
}
} // namespace

TEST (MidiDevices, PlugInsReportThatMidiComesFromTheHost)
{
    for (auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_AAX })
    {
        auto p = makeProcessor (wrapper);
        RecordingSink sink;
        MidiDeviceReport report (*p, sink, nullptr);
        report.send();
        ASSERT_EQ (sink.events.size(), 1u) << wrapper;
        const auto& e = sink.events[0];
        EXPECT_EQ (e.id, "tgMidiDevices");
        // Plug-in payloads carry exactly these two keys, in this order.
        EXPECT_EQ (propertyNames (e.payload), (juce::StringArray { "names", "host" }));
        ASSERT_TRUE (e.payload["names"].isArray());
        EXPECT_EQ (e.payload["names"].size(), 0);
        EXPECT_TRUE ((bool) e.payload["host"]);
    }
}

TEST (MidiDevices, StandaloneReportsItsEnabledInputsAndSwitchesOnNewOnesOnce)
{
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto owned = std::make_unique<FakeInputs>();
    auto& inputs = *owned;
    inputs.inputs = { { "Pads", "hw:1", true }, { "Keys", "hw:2", false }, { "Thru", "hw:3", false } };
    RecordingSink sink;
    MidiDeviceReport report (*p, sink, std::move (owned));

    report.send();
    EXPECT_EQ (reportedNames (sink), (juce::StringArray { "Pads", "Keys", "Thru" })) << "every input seen for the first time is switched on";
    // The standalone payload has no host key at all.
    EXPECT_EQ (propertyNames (sink.events.back().payload), juce::StringArray { "names" });

    // The fake is changed through the earlier reference because ownership moved into the report.
    inputs.find ("hw:2")->enabled = false;   // the user switches one off in the settings
    report.send();
    EXPECT_EQ (reportedNames (sink), (juce::StringArray { "Pads", "Thru" })) << "and it stays off";

    // A new editor has seen nothing yet and switches every input on again.
    auto again = std::make_unique<FakeInputs> (inputs);
    auto& secondInputs = *again;
    MidiDeviceReport second (*p, sink, std::move (again));
    second.send();
    EXPECT_EQ (reportedNames (sink), (juce::StringArray { "Pads", "Keys", "Thru" }));
    EXPECT_TRUE (secondInputs.find ("hw:2")->enabled);
}

TEST (MidiDevices, StandaloneWithoutItsWrapperReportsNothing)
{
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    RecordingSink sink;
    MidiDeviceReport report (*p, sink, nullptr);
    report.send();
    report.poll();
    EXPECT_TRUE (sink.events.empty());
}

TEST (MidiDevices, APlugInOrRemovedInputIsReportedAtTheNextPoll)
{
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto owned = std::make_unique<FakeInputs>();
    auto& inputs = *owned;
    inputs.inputs = { { "Pads", "hw:1", true } };
    RecordingSink sink;
    MidiDeviceReport report (*p, sink, std::move (owned));
    report.send();
    ASSERT_EQ (sink.events.size(), 1u);

    report.poll();
    EXPECT_EQ (sink.events.size(), 1u) << "no change, no report";

    // Drums starts disabled. The poll sees a new id and switches it on, so the report lists it.
    inputs.inputs.push_back ({ "Drums", "usb:7", false });
    report.poll();
    ASSERT_EQ (sink.events.size(), 2u);
    EXPECT_EQ (reportedNames (sink), (juce::StringArray { "Pads", "Drums" })) << "a device plugged in is switched on";

    // Removing Pads changes the listing, so the next poll reports only Drums.
    inputs.inputs.erase (inputs.inputs.begin());
    report.poll();
    ASSERT_EQ (sink.events.size(), 3u);
    EXPECT_EQ (reportedNames (sink), juce::StringArray { "Drums" });
}

TEST (MidiDevices, TheStatusTimerLooksAtTheListAboutOnceASecond)
{
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto owned = std::make_unique<FakeInputs>();
    auto& inputs = *owned;
    RecordingSink sink;
    MidiDeviceReport report (*p, sink, std::move (owned));
    report.send();
    // The baseline leaves out any listing done by send, so only the ticks below are counted.
    const int afterSend = inputs.listings;

    for (int tick = 0; tick < 30; ++tick)   // three seconds of 100 ms ticks
        report.tick();
    // Thirty ticks at one listing per ten ticks gives three listings.
    EXPECT_EQ (inputs.listings - afterSend, 3);
    EXPECT_EQ (MidiDeviceReport::pollEveryTicks, 10);
}
