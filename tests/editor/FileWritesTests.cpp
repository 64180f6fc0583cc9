#include <gtest/gtest.h>
#include "editor/FileWrites.h"
#include "support/TempFolder.h"

#include <csignal>
#include <filesystem>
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

namespace
{
struct stat statOf (const juce::File& f)
{
    struct stat st {};
    ::stat (f.getFullPathName().toRawUTF8(), &st);
    return st;
}

/** Every entry of the folder, hidden ones too, in byte order. */
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& e : std::filesystem::directory_iterator (folder.getFullPathName().toStdString()))
        names.add (e.path().filename().string());
    names.sort (false);
    return names;
}
} // namespace

TEST (FileWrites, ASaveOverAFileKeepsItsLinksItsModeAndItsOtherNames)
{
    TempFolder t;
    const auto real = t.file ("kits/real.mid", 3);
    const auto viaLink = t.link ("link.mid", "kits/real.mid");
    const auto chain = t.link ("chain.mid", "link.mid");
    const auto hardLinked = t["kits/hard.mid"];
    ASSERT_EQ (::link (real.getFullPathName().toRawUTF8(), hardLinked.getFullPathName().toRawUTF8()), 0);
    const auto secret = t["secret.mid"];
    ASSERT_TRUE (secret.replaceWithText ("old"));
    ASSERT_EQ (::chmod (secret.getFullPathName().toRawUTF8(), 0600), 0);
    const auto shared = t["shared.mid"];
    ASSERT_TRUE (shared.replaceWithText ("old"));
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 0664), 0);

    const auto inodeOfReal = statOf (real).st_ino;
    const struct { const char* what; juce::File target; const char* bytes; } saves[] = {
        { "through a link", viaLink, "via link" },
        { "through a link to a link", chain, "via chain" },
        { "over one of two hard links", hardLinked, "via hard link" },
        { "over a private file", secret, "private" },
        { "over a group-writable file", shared, "shared" },
    };
    for (const auto& s : saves)
    {
        ASSERT_TRUE (replaceFileWith (s.target, bytesOf (s.bytes))) << s.what;
        EXPECT_EQ (s.target.loadFileAsString(), s.bytes) << s.what;
    }

    EXPECT_TRUE (viaLink.isSymbolicLink() && chain.isSymbolicLink()) << "the user's links stay links";
    EXPECT_EQ (viaLink.getLinkedTarget(), real);
    EXPECT_EQ (statOf (real).st_ino, inodeOfReal) << "the hard-linked file is written where it is";
    EXPECT_EQ (statOf (real).st_nlink, 2u);
    EXPECT_EQ (real.loadFileAsString(), "via hard link") << "both names show the last save";
    EXPECT_EQ (statOf (secret).st_mode & 07777, 0600u);
    EXPECT_EQ (statOf (shared).st_mode & 07777, 0664u);
    EXPECT_EQ (namesIn (t.root), juce::StringArray ({ "chain.mid", "kits", "link.mid", "secret.mid", "shared.mid" }))
        << "no temporary file is left";
    EXPECT_EQ (namesIn (t["kits"]), juce::StringArray ({ "hard.mid", "real.mid" }));
}

TEST (FileWrites, AHardLinkedFileThatCannotBeWrittenWholeKeepsItsOldContents)
{
    TempFolder t;
    const auto users = t["mine.mid"];
    ASSERT_TRUE (users.replaceWithText ("the user's own file"));
    ASSERT_EQ (::link (users.getFullPathName().toRawUTF8(), t["second name.mid"].getFullPathName().toRawUTF8()), 0);

    juce::MemoryBlock big (64 * 1024, true);
    {
        FileSizeLimit nearlyFull (4096);
        EXPECT_FALSE (replaceFileWith (users, big));
    }
    EXPECT_EQ (users.loadFileAsString(), "the user's own file");
    EXPECT_EQ (t["second name.mid"].loadFileAsString(), "the user's own file");
    EXPECT_EQ (statOf (users).st_nlink, 2u);
    EXPECT_EQ (namesIn (t.root), juce::StringArray ({ "mine.mid", "second name.mid" }));
}

TEST (FileWrites, LongNamesThatAFolderTakesCanBeSavedOver)
{
    TempFolder t;
    for (const int length : { 200, 240, 250, 255 })
    {
        const auto name = juce::String::repeatedString ("g", length - 4) + ".mid";
        const auto file = t[name];
        ASSERT_TRUE (writeNewFile (file, bytesOf ("old"))) << length;
        EXPECT_TRUE (replaceFileWith (file, bytesOf ("new"))) << length;
        EXPECT_EQ (file.loadFileAsString(), "new") << length;
        // Two-byte characters, cut where a character ends.
        const auto wide = t[juce::String::repeatedString (juce::String::charToString (0xe9), (length - 4) / 2) + ".mid"];
        ASSERT_TRUE (writeNewFile (wide, bytesOf ("old"))) << length;
        EXPECT_TRUE (replaceFileWith (wide, bytesOf ("new"))) << length;
    }
    EXPECT_EQ (namesIn (t.root).size(), 8);
}

TEST (FileWrites, LinksThatLeadNowhereAndPipesAreNotWrittenThrough)
{
    TempFolder t;
    const auto dangling = t.link ("dangling.mid", "nowhere.mid");
    const auto loop = t.link ("loop.mid", "loop.mid");
    const auto pipe = t.fifo ("pipe.mid");
    for (const auto& f : { dangling, loop, pipe })
        EXPECT_FALSE (replaceFileWith (f, bytesOf ("x"))) << f.getFileName();
    EXPECT_TRUE (dangling.isSymbolicLink());
    EXPECT_FALSE (t["nowhere.mid"].exists());
    EXPECT_TRUE (S_ISFIFO (statOf (pipe).st_mode));
}
