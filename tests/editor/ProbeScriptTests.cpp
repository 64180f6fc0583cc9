/*
 * Tests readProbeScript, which reads a script by path and returns its text only for a file that
 * passes checks on owner, write permissions, file type and size. script writes a file and sets its
 * mode with chmod; probe calls the reader on the file's full path.
 */
#include <gtest/gtest.h>
#include "editor/web/ProbeScript.h"
#include "support/TempFolder.h"

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

using namespace tg::test;

namespace
{
juce::File script (const TempFolder& t, const char* name, const juce::String& text, mode_t mode)
{
    const auto f = t[name];
    f.replaceWithText (text);
    ::chmod (f.getFullPathName().toRawUTF8(), mode);
    return f;
}

std::optional<std::string> probe (const juce::File& f)
{
    return tg::webhost::readProbeScript (f.getFullPathName().toRawUTF8());
}
} // namespace

TEST (ProbeScript, OnlyARegularFileOfThisUserThatNoOneElseMayChangeIsRead)
{
    TempFolder t;
    // Mode 0644 lets only the owner write, so this file is the one that is read.
    const auto mine = script (t, "mine.js", "console.log('probe')", 0644);
    EXPECT_EQ (probe (mine), std::optional<std::string> ("console.log('probe')"));

    const auto groupWritable = script (t, "group.js", "x", 0664);
    const auto othersWritable = script (t, "others.js", "x", 0646);
    const auto viaLink = t.link ("link.js", mine.getFullPathName()); // could be turned to any file later
    const auto pipe = t.fifo ("pipe.js");
    // One byte over 1 << 20, which is refused, so the allowed size is at most 1 << 20.
    const auto tooLong = script (t, "long.js", juce::String::repeatedString ("x", (1 << 20) + 1), 0644);
    const auto someoneElses = script (t, "theirs.js", "x", 0644);
    // Giving a file to another user usually needs privileges; when chown fails, the check on that
    // file is skipped.
    const bool canGiveAway = ::chown (someoneElses.getFullPathName().toRawUTF8(), getuid() + 1, (gid_t) -1) == 0;

    // The timing bound shows that a FIFO with no writer is refused without blocking.
    const auto started = std::chrono::steady_clock::now();
    for (const auto& f : { groupWritable, othersWritable, viaLink, pipe, tooLong, t["missing.js"] })
        EXPECT_FALSE (probe (f).has_value()) << f.getFileName();
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (1)) << "a pipe with no writer holds nothing up";
    if (canGiveAway)
    {
        EXPECT_FALSE (probe (someoneElses).has_value());
    }
}
