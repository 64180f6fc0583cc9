/*
 * Checks `writeNewFile` and `replaceFileWith` against the user's files. A new file is created only
 * where no entry exists. A replacement either writes all the new bytes or leaves the old file as
 * it was. Links, hard links, inode and mode are kept, and no temporary name is left behind.
 * Read-only and append-only files are refused with outcomes of their own. Helpers cap file size to
 * make writes fail partway, lock folders against new names, and list folder entries. Tests skip
 * where this user or file system cannot set the attributes they need.
 */
#include <gtest/gtest.h>
#include "editor/FileWrites.h"
#include "support/MemoryCeiling.h"
#include "support/TempFolder.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

using namespace tg;
using namespace tg::test;

namespace tg
{
// gtest finds this printer by argument-dependent lookup, which is why it sits in `tg`. Failure
// messages then name the outcome instead of dumping its bytes.
void PrintTo (WriteOutcome o, std::ostream* os)
{
    *os << (o == WriteOutcome::written ? "written" : o == WriteOutcome::readOnly ? "read-only" : o == WriteOutcome::appendOnly ? "append-only" : "failed");
}
} // namespace tg

namespace
{
// The terminating zero is left out, so `"MThd"` gives a four-byte block.
juce::MemoryBlock bytesOf (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }

/** Files may grow to `bytes` at most while it lives, as on a nearly full disk. */
struct FileSizeLimit
{
    // Only the soft limit is lowered and the hard limit stays as it was, so the destructor can
    // raise the soft limit back without privileges.
    explicit FileSizeLimit (rlim_t bytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &before);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN); // a write past the limit then fails instead
        // Copying `before` keeps `rlim_max` unchanged.
        rlimit limit = before;
        limit.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limit);
    }
    // Restores the limit first and the signal handler second, so no write outside the scope meets
    // the lowered limit with the signal still ignored.
    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &before);
        std::signal (SIGXFSZ, previousHandler);
    }
    rlimit before {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

// A file that exists, a folder, a dangling link, a link to a file and a name in a missing folder
// are all refused. Only a name with no entry at all is written.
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
    // The dangling link's target stays absent, so the write did not go through the link.
    EXPECT_FALSE (t["elsewhere.mid"].exists()) << "a link is never followed";
    EXPECT_EQ (kept.getSize(), 3);
    // An empty block is refused and creates nothing, not even an empty file.
    EXPECT_FALSE (writeNewFile (t["empty.mid"], {})) << "no bytes, no file";
    EXPECT_FALSE (t["empty.mid"].exists());
}

// Empty data and a write cut short by the size cap both report `failed` and leave the old text
// untouched. Neither leaves any extra entry in the folder. A full write then replaces the
// contents.
TEST (FileWrites, ReplacingNeverLeavesAnEmptyOrCutFileInPlaceOfTheUsers)
{
    TempFolder t;
    const auto users = t["mine.mid"];
    ASSERT_TRUE (users.replaceWithText ("the user's own file"));

    EXPECT_EQ (replaceFileWith (users, {}), WriteOutcome::failed);
    EXPECT_EQ (users.loadFileAsString(), "the user's own file") << "no bytes would have deleted it";

    juce::MemoryBlock big (64 * 1024, true);
    {
        // 4096 bytes allowed against 65536 to write, so the write runs out of room partway.
        FileSizeLimit nearlyFull (4096);
        EXPECT_EQ (replaceFileWith (users, big), WriteOutcome::failed);
    }
    EXPECT_EQ (users.loadFileAsString(), "the user's own file") << "a write that could not finish must not replace it";
    // Counts entries that `exists()` sees, so only `mine.mid` may be left.
    int entries = 0;
    for (const auto& e : juce::RangedDirectoryIterator (t.root, false, "*", juce::File::findFilesAndDirectories))
        entries += e.getFile().exists() ? 1 : 0;
    EXPECT_EQ (entries, 1) << "no temporary file is left behind";

    EXPECT_EQ (replaceFileWith (users, bytesOf ("MThd new")), WriteOutcome::written);
    EXPECT_EQ (users.loadFileAsString(), "MThd new");

    // The fault this guards against: the framework's own replacement puts the cut copy in place.
    const auto other = t["other.mid"];
    ASSERT_TRUE (other.replaceWithText ("another file"));
    {
        FileSizeLimit nearlyFull (4096);
        // `replaceWithData`'s result is not checked; the file's size afterwards shows what it did.
        other.replaceWithData (big.getData(), big.getSize());
    }
    // The file now holds exactly the 4096 bytes the cap let through of 65536.
    EXPECT_EQ (other.getSize(), 4096);
}

// A folder at the target, a missing parent folder and a default-constructed `File` all fail, and
// the folder survives. A name with nothing there yet is created, so replacing also covers new
// files.
TEST (FileWrites, ReplacingNeedsAnExistingFolderAndNoFolderInTheWay)
{
    TempFolder t;
    t.folder ("taken");
    EXPECT_EQ (replaceFileWith (t["taken"], bytesOf ("x")), WriteOutcome::failed);
    EXPECT_TRUE (t["taken"].isDirectory());
    EXPECT_EQ (replaceFileWith (t["no such folder/x.mid"], bytesOf ("x")), WriteOutcome::failed);
    EXPECT_EQ (replaceFileWith (juce::File(), bytesOf ("x")), WriteOutcome::failed);
    EXPECT_EQ (replaceFileWith (t["fresh.mid"], bytesOf ("x")), WriteOutcome::written);
    EXPECT_EQ (t["fresh.mid"].loadFileAsString(), "x");
}

namespace
{
// `stat`'s result is ignored, so a missing path yields the zero-initialised struct and any check
// on it fails instead of reading garbage.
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
    // `directory_iterator` lists dot-files too, so a hidden temporary name would show up in the
    // comparisons.
    for (const auto& e : std::filesystem::directory_iterator (folder.getFullPathName().toStdString()))
        names.add (e.path().filename().string());
    // `false` means case is not ignored, which gives the fixed order the expected arrays are
    // written in.
    names.sort (false);
    return names;
}
} // namespace

// Saves go through a link, a chain of links, one of two hard links, and over files with modes 0600
// and 0664. Afterwards the links are still links, the real file keeps its inode and both hard
// names, each mode is unchanged, and no extra entry exists.
TEST (FileWrites, ASaveOverAFileKeepsItsLinksItsModeAndItsOtherNames)
{
    TempFolder t;
    const auto real = t.file ("kits/real.mid", 3);
    const auto viaLink = t.link ("link.mid", "kits/real.mid");
    const auto chain = t.link ("chain.mid", "link.mid");
    const auto hardLinked = t["kits/hard.mid"];
    // Gives `real.mid` a second directory entry, `hard.mid`, bringing its link count to 2.
    ASSERT_EQ (::link (real.getFullPathName().toRawUTF8(), hardLinked.getFullPathName().toRawUTF8()), 0);
    const auto secret = t["secret.mid"];
    ASSERT_TRUE (secret.replaceWithText ("old"));
    ASSERT_EQ (::chmod (secret.getFullPathName().toRawUTF8(), 0600), 0);
    const auto shared = t["shared.mid"];
    ASSERT_TRUE (shared.replaceWithText ("old"));
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 0664), 0);

    // Taken before any save, so 436 can show that no save swapped in a new inode.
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
        ASSERT_EQ (replaceFileWith (s.target, bytesOf (s.bytes)), WriteOutcome::written) << s.what;
        EXPECT_EQ (s.target.loadFileAsString(), s.bytes) << s.what;
    }

    EXPECT_TRUE (viaLink.isSymbolicLink() && chain.isSymbolicLink()) << "the user's links stay links";
    EXPECT_EQ (viaLink.getLinkedTarget(), real);
    EXPECT_EQ (statOf (real).st_ino, inodeOfReal) << "the hard-linked file is written where it is";
    EXPECT_EQ (statOf (real).st_nlink, 2u);
    // The link, the chain and `hard.mid` all reach the same inode, and the hard-link save runs
    // last of the three.
    EXPECT_EQ (real.loadFileAsString(), "via hard link") << "both names show the last save";
    EXPECT_EQ (statOf (secret).st_mode & 07777, 0600u);
    EXPECT_EQ (statOf (shared).st_mode & 07777, 0664u);
    EXPECT_EQ (namesIn (t.root), juce::StringArray ({ "chain.mid", "kits", "link.mid", "secret.mid", "shared.mid" }))
        << "no temporary file is left";
    EXPECT_EQ (namesIn (t["kits"]), juce::StringArray ({ "hard.mid", "real.mid" }));
}

// Under the size cap the save fails, yet both names still hold the old text. The link count stays
// 2, so neither name was swapped for a new file, and no temporary name remains.
TEST (FileWrites, AHardLinkedFileThatCannotBeWrittenWholeKeepsItsOldContents)
{
    TempFolder t;
    const auto users = t["mine.mid"];
    ASSERT_TRUE (users.replaceWithText ("the user's own file"));
    ASSERT_EQ (::link (users.getFullPathName().toRawUTF8(), t["second name.mid"].getFullPathName().toRawUTF8()), 0);

    juce::MemoryBlock big (64 * 1024, true);
    {
        FileSizeLimit nearlyFull (4096);
        EXPECT_EQ (replaceFileWith (users, big), WriteOutcome::failed);
    }
    EXPECT_EQ (users.loadFileAsString(), "the user's own file");
    EXPECT_EQ (t["second name.mid"].loadFileAsString(), "the user's own file");
    EXPECT_EQ (statOf (users).st_nlink, 2u);
    EXPECT_EQ (namesIn (t.root), juce::StringArray ({ "mine.mid", "second name.mid" }));
}

// Lengths are in bytes including ".mid". 255 bytes is the longest single name the usual Linux file
// systems accept, so these names leave no room to spare. Each save over them still succeeds.
TEST (FileWrites, LongNamesThatAFolderTakesCanBeSavedOver)
{
    TempFolder t;
    for (const int length : { 200, 240, 250, 255 })
    {
        // `length - 4` letters plus the four bytes of ".mid" make exactly `length` bytes.
        const auto name = juce::String::repeatedString ("g", length - 4) + ".mid";
        const auto file = t[name];
        ASSERT_TRUE (writeNewFile (file, bytesOf ("old"))) << length;
        EXPECT_EQ (replaceFileWith (file, bytesOf ("new")), WriteOutcome::written) << length;
        EXPECT_EQ (file.loadFileAsString(), "new") << length;
        // Two-byte characters, cut where a character ends.
        const auto wide = t[juce::String::repeatedString (juce::String::charToString (0xe9), (length - 4) / 2) + ".mid"];
        ASSERT_TRUE (writeNewFile (wide, bytesOf ("old"))) << length;
        EXPECT_EQ (replaceFileWith (wide, bytesOf ("new")), WriteOutcome::written) << length;
    }
    // Four lengths times two names each, with nothing else left beside them.
    EXPECT_EQ (namesIn (t.root).size(), 8);
}

// A dangling link, a self-link and a FIFO are refused. The link stays a link, its target is not
// created, and the FIFO is still a FIFO, so nothing was opened for writing through them.
TEST (FileWrites, LinksThatLeadNowhereAndPipesAreNotWrittenThrough)
{
    TempFolder t;
    const auto dangling = t.link ("dangling.mid", "nowhere.mid");
    const auto loop = t.link ("loop.mid", "loop.mid");
    const auto pipe = t.fifo ("pipe.mid");
    for (const auto& f : { dangling, loop, pipe })
        EXPECT_EQ (replaceFileWith (f, bytesOf ("x")), WriteOutcome::failed) << f.getFileName();
    EXPECT_TRUE (dangling.isSymbolicLink());
    EXPECT_FALSE (t["nowhere.mid"].exists());
    EXPECT_TRUE (S_ISFIFO (statOf (pipe).st_mode));
}

namespace
{
/** A folder that takes no new entry, even from a user who may write anywhere: for such a user
    the mode alone does not stop it, so the folder is also made immutable while this lives. */
struct ReadOnlyFolder
{
    // Sets mode 0555, then probes with an exclusive create. `takesNothing` is true only if that
    // create fails, so tests can skip where the folder still accepts names.
    explicit ReadOnlyFolder (const juce::File& f) : folder (f), path (f.getFullPathName().toStdString())
    {
        ::chmod (path.c_str(), 0555);
        // Root ignores mode bits, which is why the immutable flag is added only for that user.
        if (::geteuid() == 0)
            immutable = setImmutable (true);
        const auto probe = path + "/probe";
        const int fd = ::open (probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        takesNothing = fd < 0;
        // A successful probe is closed and removed at once, so the folder's listing is unchanged.
        if (fd >= 0)
        {
            ::close (fd);
            ::unlink (probe.c_str());
        }
    }

    ~ReadOnlyFolder()
    {
        // The immutable flag is cleared before `chmod`, since the kernel refuses mode changes on
        // an immutable inode.
        if (immutable)
            setImmutable (false);
        ::chmod (path.c_str(), 0755);
    }

    // Reads the current flags and toggles only `FS_IMMUTABLE_FL`, keeping the other attributes. It
    // returns false if the open or either ioctl fails.
    bool setImmutable (bool on)
    {
        const int fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close (fd);
        return ok;
    }

    juce::File folder;
    std::string path;
    bool immutable = false, takesNothing = false;
};
} // namespace

// A file with mode 0444 or 0400 gets `readOnly`, whether reached directly, through a link or under
// one of two names. Contents and mode stay as they were and no extra entry appears. Once the mode
// is 0644 again, a save through the link succeeds.
TEST (FileWrites, AReadOnlyFileIsRefusedAndLeftAsItWas)
{
    TempFolder t;
    const auto plain = t["plain.mid"];
    ASSERT_TRUE (plain.replaceWithText ("the user's"));
    const auto viaLink = t.link ("link.mid", "plain.mid");
    const auto named = t.folder ("kits").getChildFile ("named twice.mid");
    ASSERT_TRUE (named.replaceWithText ("the user's"));
    ASSERT_EQ (::link (named.getFullPathName().toRawUTF8(), t["kits/second name.mid"].getFullPathName().toRawUTF8()), 0);
    const auto secret = t["private.mid"];
    ASSERT_TRUE (secret.replaceWithText ("the user's"));

    const struct { const char* what; juce::File file, real; mode_t mode; } cases[] = {
        { "a read-only file", plain, plain, 0444 },
        { "a link to a read-only file", viaLink, plain, 0444 },
        { "a read-only file with two names", named, named, 0444 },
        { "a private read-only file", secret, secret, 0400 },
    };
    for (const auto& c : cases)
    {
        // The mode is set on the real file, so the link case tests refusal through the link.
        ASSERT_EQ (::chmod (c.real.getFullPathName().toRawUTF8(), c.mode), 0) << c.what;
        EXPECT_EQ (replaceFileWith (c.file, bytesOf ("new")), WriteOutcome::readOnly) << c.what;
        EXPECT_EQ (c.real.loadFileAsString(), "the user's") << c.what;
        EXPECT_EQ (statOf (c.real).st_mode & 07777, c.mode) << c.what;
    }
    EXPECT_TRUE (viaLink.isSymbolicLink());
    EXPECT_EQ (namesIn (t.root), juce::StringArray ({ "kits", "link.mid", "plain.mid", "private.mid" })) << "no temporary file is left";
    EXPECT_EQ (namesIn (t["kits"]), juce::StringArray ({ "named twice.mid", "second name.mid" }));

    ::chmod (plain.getFullPathName().toRawUTF8(), 0644);
    EXPECT_EQ (replaceFileWith (viaLink, bytesOf ("new")), WriteOutcome::written) << "writable again";
    EXPECT_EQ (plain.loadFileAsString(), "new");
}

TEST (FileWrites, AnAppendOnlyFileIsRefusedAndLeftAsItWas)
{
    TempFolder t;
    const auto plain = t["plain.mid"];
    ASSERT_TRUE (plain.replaceWithText ("the user's"));
    const auto viaLink = t.link ("link.mid", "plain.mid");
    const auto named = t.folder ("kits").getChildFile ("named twice.mid");
    ASSERT_TRUE (named.replaceWithText ("the user's"));
    ASSERT_EQ (::link (named.getFullPathName().toRawUTF8(), t["kits/second name.mid"].getFullPathName().toRawUTF8()), 0);

    /** The append-only attribute while this lives, where this user may set it. */
    struct AppendOnly
    {
        // `isSet` records whether the flag took, so the destructor clears only what it set.
        explicit AppendOnly (const juce::File& f) : path (f.getFullPathName().toStdString()) { isSet = change (true); }
        ~AppendOnly() { if (isSet) change (false); }
        // Toggles only `FS_APPEND_FL` on the open file's flags. It returns false if the open or
        // either ioctl fails, for example without the needed privilege.
        bool change (bool on)
        {
            const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                return false;
            int flags = 0;
            bool ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
            flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
            ok = ok && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
            ::close (fd);
            return ok;
        }
        std::string path;
        bool isSet = false;
    };
    const struct { const char* what; juce::File file, real; } cases[] = {
        { "an append-only file", plain, plain },
        { "a link to an append-only file", viaLink, plain },
        { "an append-only file with two names", named, named },
    };
    for (const auto& c : cases)
    {
        const AppendOnly appendOnly (c.real);
        // `GTEST_SKIP` returns from the whole test, so the first case decides whether any case
        // runs.
        if (! appendOnly.isSet)
            GTEST_SKIP() << "this user or file system cannot make a file append-only";
        // An append-only file gets its own outcome, distinct from `readOnly` and `failed`.
        EXPECT_EQ (replaceFileWith (c.file, bytesOf ("new")), WriteOutcome::appendOnly) << c.what;
        EXPECT_EQ (c.real.loadFileAsString(), "the user's") << c.what;
    }
    EXPECT_EQ (namesIn (t.root), juce::StringArray ({ "kits", "link.mid", "plain.mid" })) << "no temporary file is left";
    EXPECT_EQ (namesIn (t["kits"]), juce::StringArray ({ "named twice.mid", "second name.mid" }));
    EXPECT_EQ (replaceFileWith (viaLink, bytesOf ("new")), WriteOutcome::written) << "an ordinary file again";
    EXPECT_EQ (plain.loadFileAsString(), "new");
}

// An append-only folder lets names be added but not removed or renamed. The save over `groove.mid`
// is written into the same inode, and a new file is created under its own name. The spare folder,
// which per its message holds a copy of the old contents, ends up empty.
TEST (FileWrites, AFolderThatMayOnlyGainNamesGetsTheSaveUnderItsOwnNameAndNothingElse)
{
    TempFolder t;
    const auto spare = t.folder ("spare");
    const auto folder = t.folder ("ledger");
    const auto users = t.file ("ledger/groove.mid", 100);
    const auto inode = statOf (users).st_ino;
    const auto fresh = folder.getChildFile ("fresh.mid");
    struct AppendOnlyFolder
    {
        explicit AppendOnlyFolder (const juce::File& f) : path (f.getFullPathName().toStdString()) { isSet = change (true); }
        ~AppendOnlyFolder() { if (isSet) change (false); }
        // Same get-and-toggle of `FS_APPEND_FL`, but opened with `O_DIRECTORY` so only a folder
        // qualifies.
        bool change (bool on)
        {
            const int fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                return false;
            int flags = 0;
            bool ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
            flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
            ok = ok && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
            ::close (fd);
            return ok;
        }
        std::string path;
        bool isSet = false;
    } appendOnly (folder);
    if (! appendOnly.isSet)
        GTEST_SKIP() << "this user or file system cannot make a folder append-only";

    // The third argument is the spare folder, kept apart from the locked one.
    EXPECT_EQ (replaceFileWith (users, bytesOf ("MThd new"), spare), WriteOutcome::written);
    EXPECT_EQ (users.loadFileAsString(), "MThd new");
    EXPECT_EQ (statOf (users).st_ino, inode) << "written where it is";
    EXPECT_EQ (replaceFileWith (fresh, bytesOf ("MThd fresh"), spare), WriteOutcome::written);
    EXPECT_EQ (fresh.loadFileAsString(), "MThd fresh");
    EXPECT_EQ (namesIn (folder), juce::StringArray ({ "fresh.mid", "groove.mid" })) << "no temporary name stays behind";
    EXPECT_TRUE (namesIn (spare).isEmpty()) << "the copy of the old contents went once the file was whole";
}

// A 64 MiB file with two names is replaced while memory is capped at 16 MiB. The save succeeds, so
// the old contents were never held whole in memory. Afterwards both names show the new bytes, and
// the copy in the folder is gone.
TEST (FileWrites, AHardLinkedFileOfAnySizeIsBackedUpAPieceAtATime)
{
    TempFolder t;
    // 64 << 20 is 67108864 bytes, four times the ceiling.
    constexpr std::size_t size = 64 << 20;
    const auto big = t.file ("big.wav", size);
    const auto other = t["other name.wav"];
    ASSERT_EQ (::link (big.getFullPathName().toRawUTF8(), other.getFullPathName().toRawUTF8()), 0);
    const auto bytes = bytesOf ("RIFF the new export");

    WriteOutcome outcome = WriteOutcome::failed;
    {
        // Far less than the old contents: holding them whole would fail.
        MemoryCeiling ceiling (16 << 20);
        // Without an active ceiling the test would show nothing about memory, so it stops here.
        ASSERT_TRUE (ceiling.isActive());
        outcome = replaceFileWith (big, bytes);
    }
    EXPECT_EQ (outcome, WriteOutcome::written);
    EXPECT_EQ (other.loadFileAsString(), "RIFF the new export");
    EXPECT_EQ (statOf (big).st_nlink, 2u);
    EXPECT_EQ (namesIn (t.root), juce::StringArray ({ "big.wav", "other name.wav" })) << "the copy of the old contents is gone";
}

// The folder takes no new entry, so the save happens in place. When the size cap cuts it short,
// the original 100 bytes are put back and the spare copy is removed. A later full save keeps the
// inode and the folder's single name.
TEST (FileWrites, AWritableFileInAFolderThatTakesNoNewFileIsWrittenInPlaceAndPutBackOnFailure)
{
    TempFolder t;
    const auto spare = t.folder ("spare");
    const auto locked = t.folder ("locked");
    const auto users = t.file ("locked/groove.mid", 100);
    const auto inode = statOf (users).st_ino;
    ReadOnlyFolder readOnly (locked);
    if (! readOnly.takesNothing)
        GTEST_SKIP() << "this file system cannot make a folder read-only for this user";

    juce::MemoryBlock big (64 * 1024, true);
    {
        FileSizeLimit nearlyFull (4096);
        EXPECT_EQ (replaceFileWith (users, big, spare), WriteOutcome::failed);
    }
    juce::MemoryBlock now, before (100);
    // The comparison takes the file's original 100 bytes to be 0, 1, …, 99.
    for (int i = 0; i < 100; ++i)
        before[i] = (char) i;
    users.loadFileAsData (now);
    EXPECT_TRUE (now == before) << "the old contents went back";
    EXPECT_TRUE (namesIn (spare).isEmpty()) << "the copy went once the file was whole again";

    EXPECT_EQ (replaceFileWith (users, bytesOf ("MThd new"), spare), WriteOutcome::written);
    EXPECT_EQ (users.loadFileAsString(), "MThd new");
    // Same inode as before, so the file was written where it is and not swapped in from elsewhere.
    EXPECT_EQ (statOf (users).st_ino, inode) << "written where it is";
    EXPECT_EQ (namesIn (locked), juce::StringArray ({ "groove.mid" }));
    EXPECT_TRUE (namesIn (spare).isEmpty());
}
