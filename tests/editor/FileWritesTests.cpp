#include <gtest/gtest.h>
#include "editor/FileWrites.h"
#include "support/TempFolder.h"

#include <csignal>
#include <sys/resource.h>

using namespace tg;
using namespace tg::test;

namespace
{
juce::MemoryBlock bytesOf (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }

/** Files may grow to `bytes` at most while it lives, as on a nearly full disk. */
struct FileSizeLimit
{
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &before);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN); // a write past the limit then fails instead
        rlimit limit = before;
        limit.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &before);
        std::signal (SIGXFSZ, previousHandler);
    }
    rlimit before {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

TEST (FileWrites, ANewFileIsWrittenOnlyWhereNothingIsYet)
{
    TempFolder t;
    const auto kept = t.file ("taken.mid", 3);
    t.link ("link.mid", t["elsewhere.mid"].getFullPathName());   // broken: points at nothing
    t.link ("link-to-kept.mid", kept.getFullPathName());
    t.folder ("folder.mid");

    const struct { const char* name; bool written; } cases[] = {
        { "new.mid", true },
        { "taken.mid", false },
        { "link.mid", false },
        { "link-to-kept.mid", false },
        { "folder.mid", false },
        { "missing/new.mid", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (writeNewFile (t[c.name], bytesOf ("MThd")), c.written) << c.name;
        if (c.written)
            EXPECT_EQ (t[c.name].loadFileAsString(), "MThd") << c.name;
    }
    EXPECT_FALSE (t["elsewhere.mid"].exists()) << "a link is never followed";
    EXPECT_EQ (kept.getSize(), 3);
    EXPECT_FALSE (writeNewFile (t["empty.mid"], {})) << "no bytes, no file";
    EXPECT_FALSE (t["empty.mid"].exists());
}

TEST (FileWrites, ReplacingNeverLeavesAnEmptyOrCutFileInPlaceOfTheUsers)
{
    TempFolder t;
    const auto users = t["mine.mid"];
    ASSERT_TRUE (users.replaceWithText ("the user's own file"));

    EXPECT_FALSE (replaceFileWith (users, {}));
    EXPECT_EQ (users.loadFileAsString(), "the user's own file") << "no bytes would have deleted it";

    juce::MemoryBlock big (64 * 1024, true);
    {
        FileSizeLimit nearlyFull (4096);
        EXPECT_FALSE (replaceFileWith (users, big));
    }
    EXPECT_EQ (users.loadFileAsString(), "the user's own file") << "a write that could not finish must not replace it";
    int entries = 0;
    for (const auto& e : juce::RangedDirectoryIterator (t.root, false, "*", juce::File::findFilesAndDirectories))
        entries += e.getFile().exists() ? 1 : 0;
    EXPECT_EQ (entries, 1) << "no temporary file is left behind";

    EXPECT_TRUE (replaceFileWith (users, bytesOf ("MThd new")));
    EXPECT_EQ (users.loadFileAsString(), "MThd new");

    // The fault this guards against: the framework's own replacement puts the cut copy in place.
    const auto other = t["other.mid"];
    ASSERT_TRUE (other.replaceWithText ("another file"));
    {
        FileSizeLimit nearlyFull (4096);
        other.replaceWithData (big.getData(), big.getSize());
    }
    EXPECT_EQ (other.getSize(), 4096);
}

TEST (FileWrites, ReplacingNeedsAnExistingFolderAndNoFolderInTheWay)
{
    TempFolder t;
    t.folder ("taken");
    EXPECT_FALSE (replaceFileWith (t["taken"], bytesOf ("x")));
    EXPECT_TRUE (t["taken"].isDirectory());
    EXPECT_FALSE (replaceFileWith (t["no such folder/x.mid"], bytesOf ("x")));
    EXPECT_FALSE (replaceFileWith (juce::File(), bytesOf ("x")));
    EXPECT_TRUE (replaceFileWith (t["fresh.mid"], bytesOf ("x")));
    EXPECT_EQ (t["fresh.mid"].loadFileAsString(), "x");
}
