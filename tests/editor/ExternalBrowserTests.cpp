#include <gtest/gtest.h>
#include "editor/ExternalBrowser.h"

#include <cstdlib>

using namespace tg;

TEST (ExternalBrowser, OnlyPlainSecureAddressesAreOpenable)
{
    struct Case { const char* url; bool openable; };
    const Case cases[] = {
        { "https://larder.example/thimble-groove/manual", true },
        { "https://larder.example/a?b=c&d=%20e#top", true },
        { "https://larder.example/$(touch%20x)", true }, // harmless: the address is never shell text
        { "https://", false },
        { "http://larder.example/", false },
        { "HTTPS://larder.example/", false },
        { "https:/larder.example/", false },
        { "file:///etc/passwd", false },
        { "https://larder.example/ a", false },
        { "https://larder.example/\"quoted\"", false },
        { "https://larder.example/`id`", false },
        { "https://larder.example/a\\b", false },
        { "https://larder.example/\nsecond line", false },
        { "https://larder.example/\xc3\xa9", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isOpenableAddress (juce::String::fromUTF8 (c.url)), c.openable) << c.url;
    // Length alone is enough to refuse an address.
    EXPECT_FALSE (isOpenableAddress ("https://x/" + juce::String::repeatedString ("a", 9000)));
}

TEST (ExternalBrowser, TheAddressTravelsAsOneArgumentWithoutAShell)
{
    const juce::String url ("https://larder.example/x;$(touch${IFS}pwned)&y='z'");
    const auto args = browserLaunchArguments (url);
    ASSERT_FALSE (args.empty());
    // The address must be the last argument, exactly as given.
    EXPECT_EQ (args.back(), url.toStdString());
    for (const auto& a : args)
        EXPECT_TRUE (a != "sh" && a != "/bin/sh" && a != "-c") << a;
}

TEST (ExternalBrowser, SpawnedOpenerReceivesTheAddressUnchanged)
{
    // A stand-in opener first on PATH records the argument it was given.
    auto dir = juce::File::createTempFile ("tg-opener");
    ASSERT_TRUE (dir.createDirectory());
    const auto record = dir.getChildFile ("opened.txt");
    const auto marker = dir.getChildFile ("pwned");
    auto opener = dir.getChildFile ("xdg-open");
    // The script writes to a ".part" file and renames it, so the polling loop below never reads a
    // half-written record.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > \"" + record.getFullPathName() + ".part\"\nmv \""
                                         + record.getFullPathName() + ".part\" \"" + record.getFullPathName() + "\"\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    const juce::String oldPath (std::getenv ("PATH"));
    // Prepended only around the launch and restored right after, so the spawned opener finds the
    // stub while later tests see the old PATH.
    setenv ("PATH", (dir.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    const juce::String url ("https://larder.example/x;$(touch$IFS" + marker.getFullPathName() + ")&q='1'");
    const bool started = openInDefaultBrowser (url);
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    ASSERT_TRUE (started);

    // Waits up to about 5 s for the record to appear.
    for (int i = 0; i < 500 && ! record.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    EXPECT_EQ (record.loadFileAsString(), url);
    // The missing marker shows the "$(touch ...)" text in the address was never run.
    EXPECT_FALSE (marker.exists());
    // Plain http is refused before anything is spawned.
    EXPECT_FALSE (openInDefaultBrowser ("http://larder.example/"));
    dir.deleteRecursively();
}
