/*
 * Tests where drag files go and how they are written, cleaned up and addressed. findDragFolder
 * takes the runtime folder when it is absolute, present and closed to others, and otherwise a
 * child of the temporary folder named with the user id; ownPrivateFolder refuses links, plain
 * files and folders of another owner, and closes the user's own folder to others. writeDragFile
 * puts every drag in a new subfolder, removeOldDragFiles deletes old drag subfolders by
 * modification time, and fileAddress turns a path into a percent-escaped file address.
 */
#include <gtest/gtest.h>
#include "editor/DragFiles.h"
#include "support/TempFolder.h"

#include <sys/stat.h>
#include <utime.h>

using namespace tg;
using namespace tg::test;

namespace
{
juce::MemoryBlock bytesOf (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }

// lstat rather than stat, so a link reports its own mode and not its target's; only the nine
// permission bits are kept.
int modeOf (const juce::File& f)
{
    struct stat st {};
    ::lstat (f.getFullPathName().toRawUTF8(), &st);
    return (int) (st.st_mode & 0777);
}
} // namespace

TEST (DragFolder, IsTheUsersOwnPrivateFolder)
{
    TempFolder t;
    const uid_t me = ::geteuid();
    const auto runtime = t.folder ("runtime");
    ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    const auto openRuntime = t.folder ("open-runtime");
    ::chmod (openRuntime.getFullPathName().toRawUTF8(), 0755);
    const auto temp = t.folder ("tmp");
    // The user id in the name keeps users who share one temporary folder apart.
    const auto tempChild = "tmp/ThimbleGroove-" + juce::String ((juce::int64) me);

    const struct { const char* what; juce::String runtimeDir; const char* expected; } cases[] = {
        { "the runtime folder", runtime.getFullPathName(), "runtime/ThimbleGroove" },
        { "no runtime folder", "", tempChild.toRawUTF8() },
        { "a relative runtime folder", "runtime", tempChild.toRawUTF8() },
        { "a runtime folder others may enter", openRuntime.getFullPathName(), tempChild.toRawUTF8() },
        { "a runtime folder that is missing", t["gone"].getFullPathName(), tempChild.toRawUTF8() },
    };
    for (const auto& c : cases)
    {
        // The fields are the runtime folder path, the temporary folder to fall back to and the
        // user id.
        const auto found = findDragFolder ({ c.runtimeDir, temp, me });
        ASSERT_TRUE (found.has_value()) << c.what;
        EXPECT_EQ (*found, t[c.expected]) << c.what;
        EXPECT_TRUE (found->isDirectory()) << c.what;
        // Whichever folder is chosen, it ends up a directory with mode 0700.
        EXPECT_EQ (modeOf (*found), 0700) << c.what;
    }
}

TEST (DragFolder, ALinkAFileOrAnotherUsersFolderIsRefused)
{
    TempFolder t;
    const uid_t me = ::geteuid();
    const auto elsewhere = t.folder ("elsewhere");
    ::chmod (elsewhere.getFullPathName().toRawUTF8(), 0700);

    // plant puts something at the path before the check, and owner is the user id the check is
    // asked for.
    struct Case { const char* what; std::function<void (const juce::File&)> plant; uid_t owner; bool refused; };
    const Case cases[] = {
        { "a link to a folder", [&] (const juce::File& f) { t.link (f.getRelativePathFrom (t.root), elsewhere.getFullPathName()); }, me, true },
        { "a file", [&] (const juce::File& f) { f.replaceWithText ("x"); }, me, true },
        { "another user's folder", [&] (const juce::File& f) { f.createDirectory(); }, me + 1, true },
        { "the user's folder left open", [&] (const juce::File& f) { f.createDirectory(); ::chmod (f.getFullPathName().toRawUTF8(), 0777); }, me, false },
    };
    for (const auto& c : cases)
    {
        const auto folder = t["planted"];
        // Together these two calls clear the folder, file or link planted by the previous case.
        folder.deleteRecursively (false);
        ::unlink (folder.getFullPathName().toRawUTF8());
        c.plant (folder);
        const auto found = ownPrivateFolder (folder, c.owner);
        EXPECT_EQ (! found.has_value(), c.refused) << c.what;
        if (found.has_value())
            EXPECT_EQ (modeOf (*found), 0700) << c.what << ": closed to others";
    }
    EXPECT_TRUE (elsewhere.isDirectory());
    // elsewhere keeps its mode, so the check did not change permissions through the link.
    EXPECT_EQ (modeOf (elsewhere), 0700) << "a link is never followed";

    // The temporary folder's drag folder taken by someone else: no drag folder at all.
    const auto temp = t.folder ("tmp");
    // This user made the folder, but the call is made for user id me + 1, so the folder belongs to
    // someone else and the call gives no folder at all.
    temp.getChildFile ("ThimbleGroove-" + juce::String ((juce::int64) me)).createDirectory();
    EXPECT_FALSE (findDragFolder ({ {}, temp, me + 1 }).has_value());
}

TEST (DragFiles, EachDragWritesItsOwnFileInAFreshSubfolder)
{
    TempFolder t;
    const auto folder = t.folder ("drag");

    // The same name twice must give two files, each holding its own bytes.
    const auto first = writeDragFile (folder, "groove.mid", bytesOf ("MThd one"));
    const auto second = writeDragFile (folder, "groove.mid", bytesOf ("MThd two"));
    ASSERT_TRUE (first.has_value());
    ASSERT_TRUE (second.has_value());
    EXPECT_NE (*first, *second);
    EXPECT_EQ (first->getFileName(), "groove.mid");
    EXPECT_EQ (first->loadFileAsString(), "MThd one") << "a host still reading the first drag's file keeps it";
    EXPECT_EQ (second->loadFileAsString(), "MThd two");
    const auto tilde = writeDragFile (folder, "~take.mid", bytesOf ("MThd three"));
    ASSERT_TRUE (tilde.has_value()) << "a name that begins with ~ is a name, not another user's home";
    EXPECT_EQ (tilde->getFileName(), "~take.mid");
    for (const auto& f : { *first, *second, *tilde })
    {
        // Every file sits one new subfolder below the drag folder, and that subfolder has mode
        // 0700.
        EXPECT_EQ (f.getParentDirectory().getParentDirectory(), folder);
        EXPECT_EQ (modeOf (f.getParentDirectory()), 0700);
    }
}

TEST (DragFiles, NothingIsWrittenOutsideTheNewSubfolderNorWithoutBytes)
{
    TempFolder t;
    const auto folder = t.folder ("drag");
    const struct { const char* what; const char* name; const char* bytes; } cases[] = {
        { "a name that climbs out", "../escaped.mid", "MThd" },
        { "a name with a folder", "sub/inside.mid", "MThd" },
        { "a name that is the folder", ".", "MThd" },
        { "an empty name", "", "MThd" },
        { "no bytes", "groove.mid", "" },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (writeDragFile (folder, c.name, bytesOf (c.bytes)).has_value()) << c.what;
    int left = 0;
    // Counts every file and folder anywhere below the drag folder; any left by a refused case
    // would show here.
    for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        left += e.getFile().exists() ? 1 : 0;
    EXPECT_EQ (left, 0) << "a refused drag leaves no subfolder behind";
    EXPECT_FALSE (t["escaped.mid"].exists());
}

TEST (DragFiles, OldDragsAreRemovedAndRecentOnesKept)
{
    TempFolder t;
    const auto folder = t.folder ("drag");
    const auto old = writeDragFile (folder, "old.mid", bytesOf ("MThd"));
    const auto recent = writeDragFile (folder, "recent.mid", bytesOf ("MThd"));
    const auto unrelated = t.folder ("drag/kept-by-user");
    ASSERT_TRUE (old && recent);
    const auto twoDaysAgo = juce::Time::getCurrentTime() - juce::RelativeTime::days (2.0);
    // The unrelated folder is as old as the old drag, so age alone cannot be what decides.
    for (const auto& f : { old->getParentDirectory(), unrelated })
        f.setLastModificationTime (twoDaysAgo);

    // With a one-day limit, the two-day-old drag goes and the one just written stays.
    removeOldDragFiles (folder, juce::RelativeTime::days (1.0));
    EXPECT_FALSE (old->getParentDirectory().exists());
    EXPECT_TRUE (recent->existsAsFile());
    EXPECT_TRUE (unrelated.isDirectory()) << "only the drags' own subfolders are removed";
}

TEST (DragFiles, TheAddressCarriesEveryByteOfThePath)
{
    // Space, %, #, +, ?, &, = and ; are escaped and UTF-8 bytes are escaped one byte at a time,
    // while ~, - and _ are left as they are.
    const struct { const char* path; const char* address; } cases[] = {
        { "/tmp/groove.mid", "file:///tmp/groove.mid" },
        { "/tmp/my groove.mid", "file:///tmp/my%20groove.mid" },
        { "/tmp/100%.mid", "file:///tmp/100%25.mid" },
        { "/tmp/take #2.mid", "file:///tmp/take%20%232.mid" },
        { "/tmp/a+b?c&d=e;f.mid", "file:///tmp/a%2Bb%3Fc%26d%3De%3Bf.mid" },
        { "/tmp/Caf\xc3\xa9.mid", "file:///tmp/Caf%C3%A9.mid" },
        { "/tmp/~user-x_y.mid", "file:///tmp/~user-x_y.mid" },
    };
    for (const auto& c : cases)
    {
        const juce::File file (juce::String::fromUTF8 (c.path));
        EXPECT_EQ (fileAddress (file), c.address) << c.path;
        // What a drop target does with it: strip the scheme and undo the escapes.
        EXPECT_EQ (juce::URL::removeEscapeChars (fileAddress (file).fromFirstOccurrenceOf ("file://", false, false)), file.getFullPathName()) << c.path;
    }
}
