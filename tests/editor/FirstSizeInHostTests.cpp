/*
 * Checks that showsSmallestFirst answers true for exactly one pairing in the table, a VST3 wrapper
 * inside the Ardour host. Every other host under VST3 gets false, and so does Ardour when the
 * wrapper is Standalone or AAX.
 */
#include <gtest/gtest.h>
#include "editor/FirstSizeInHost.h"

TEST (FirstSizeInHost, OnlyArdoursVst3WindowIsGivenTheSmallestSizeFirst)
{
    using Host = juce::PluginHostType;
    using Wrapper = juce::AudioProcessor;
    struct Case
    {
        Wrapper::WrapperType wrapper;
        Host::HostType host;
        bool smallestFirst;
    };
    const Case cases[] = {
        { Wrapper::wrapperType_VST3, Host::Ardour, true },
        { Wrapper::wrapperType_VST3, Host::Reaper, false },
        { Wrapper::wrapperType_VST3, Host::BitwigStudio, false },
        { Wrapper::wrapperType_VST3, Host::UnknownHost, false },
        { Wrapper::wrapperType_Standalone, Host::Ardour, false },
        { Wrapper::wrapperType_AAX, Host::Ardour, false },
    };
    // Casting both enums to int makes a failing row name its wrapper and host in the message.
    for (const auto& c : cases)
        EXPECT_EQ (tg::showsSmallestFirst (c.wrapper, c.host), c.smallestFirst) << "wrapper " << (int) c.wrapper << ", host " << (int) c.host;
}
