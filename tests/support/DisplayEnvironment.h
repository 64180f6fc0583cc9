#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include "support/MessageLoop.h"

#include <cstdlib>

namespace tg::test
{
/** A display suite's process: the framework's GUI side on the test thread, and the web view's
    website data in a fresh folder per run, never in the developer's own. */
struct DisplayEnvironment : ::testing::Environment
{
    explicit DisplayEnvironment (const char* folderPrefix) : prefix (folderPrefix) {}

    void SetUp() override
    {
        dataRoot = juce::File::createTempFile (prefix);
        dataRoot.createDirectory();
        setenv ("XDG_DATA_HOME", dataRoot.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CACHE_HOME", dataRoot.getChildFile ("cache").getFullPathName().toRawUTF8(), 1);
        juce::initialiseJuce_GUI();
        becomeMessageThread();
    }

    void TearDown() override
    {
        juce::shutdownJuce_GUI();
        dataRoot.deleteRecursively();
    }

    const char* prefix;
    juce::File dataRoot;
};
} // namespace tg::test
