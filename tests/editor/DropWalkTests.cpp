/*
 * Tests walkDroppedPaths, which turns dropped paths, handed over as raw bytes, into a tree of
 * DroppedItem entries with a name, a folder flag, children, a size, a modification time and the
 * bytes of the path actually read. listing flattens that tree depth first into strings, and find
 * looks up one entry by a slash-separated path. The cases cover name order, links and special
 * files, the order of dropped paths, limits on entries and depth, and a callback that stops the
 * walk.
 */
#include <gtest/gtest.h>
#include "editor/web/DropWalk.h"
#include "support/TempFolder.h"

#include <sys/stat.h>

using namespace tg;
using namespace tg::test;

namespace
{
/** Every entry below the items as "path" for a file and "path/" for a folder, depth first. */
juce::StringArray listing (const std::vector<DroppedItem>& items, const juce::String& prefix = {})
{
    // Folders end in a slash, so an empty folder is told apart from a file of the same name.
    juce::StringArray out;
    for (const auto& item : items)
    {
        out.add (prefix + item.name + (item.folder ? "/" : ""));
        if (item.folder)
            out.addArray (listing (item.children, prefix + item.name + "/"));
    }
    return out;
}

/** Dropped paths as the desktop hands them over: bytes. */
std::vector<PathBytes> dropOf (std::initializer_list<juce::String> paths)
{
    std::vector<PathBytes> out;
    for (const auto& p : paths)
        out.push_back (bytesOf (p));
    return out;
}

PathBytes bytesOfFile (const juce::File& f) { return bytesOf (f.getFullPathName()); }

const DroppedItem* find (const std::vector<DroppedItem>& items, const juce::String& path)
{
    // Takes the first component, recurses into the matching item's children with the rest, and
    // gives null when any step has no match.
    const auto first = path.upToFirstOccurrenceOf ("/", false, false);
    for (const auto& item : items)
        if (item.name == first)
            return path.contains ("/") ? find (item.children, path.fromFirstOccurrenceOf ("/", false, false)) : &item;
    return nullptr;
}
} // namespace

TEST (DropWalk, ADroppedFolderGivesEveryFileAndFolderBelowItInNameOrder)
{
    TempFolder t;
    t.file ("Pack/Fills/fill 10.mid", 10);
    t.file ("Pack/Fills/Fill 2.MID", 2);
    t.file ("Pack/a.mid", 7);
    t.file ("Pack/.hidden.mid", 1);
    t.file ("Pack/notes.txt", 3);
    // An empty folder is still listed, and so are the hidden file and the text file.
    t.folder ("Pack/Empty");

    const auto items = walkDroppedPaths (dropOf ({ t["Pack"].getFullPathName() }));
    EXPECT_EQ (listing (items), juce::StringArray ({ "Pack/", "Pack/.hidden.mid", "Pack/a.mid", "Pack/Empty/", "Pack/Fills/",
                                                     "Pack/Fills/Fill 2.MID", "Pack/Fills/fill 10.mid", "Pack/notes.txt" }));

    const auto* a = find (items, "Pack/a.mid");
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a->size, 7);
    EXPECT_EQ (a->file, bytesOfFile (t["Pack/a.mid"]));
    // Both times are divided by 1000, so they are compared to the second.
    EXPECT_EQ (a->lastModified / 1000, t["Pack/a.mid"].getLastModificationTime().toMilliseconds() / 1000);
}

TEST (DropWalk, LinksInsideTheFolderAreFollowedOnceAndNoneLeadsOut)
{
    TempFolder t;
    t.file ("outside/secret.mid", 5);
    t.folder ("outside/Folder");
    t.file ("Pack/real/b.mid", 4);
    t.file ("Pack/z.mid", 2);
    t.link ("Pack/real/up", "..");                   // a loop back to the dropped folder
    t.link ("Pack/real/self", ".");                  // a folder that links to itself
    t.link ("Pack/alias.mid", "z.mid");              // a second name for a file inside
    t.link ("Pack/leak.mid", "../outside/secret.mid");
    t.link ("Pack/leak", "../outside/Folder");
    t.link ("Pack/absolute.mid", t["outside/secret.mid"].getFullPathName());
    t.link ("Pack/dangling.mid", "nowhere.mid");
    t.fifo ("Pack/pipe.mid");

    const auto items = walkDroppedPaths (dropOf ({ t["Pack"].getFullPathName() }));
    EXPECT_EQ (listing (items), juce::StringArray ({ "Pack/", "Pack/alias.mid", "Pack/real/", "Pack/real/b.mid", "Pack/z.mid" }));

    // The link's target is what gets read, so the link cannot be turned elsewhere later.
    const auto* alias = find (items, "Pack/alias.mid");
    ASSERT_NE (alias, nullptr);
    // file holds the target's path bytes, not the link's.
    EXPECT_EQ (alias->file, bytesOfFile (t["Pack/z.mid"]));
    EXPECT_EQ (alias->size, 2);
}

TEST (DropWalk, DroppedPathsAreTakenAsGivenInTheOrderDropped)
{
    TempFolder t;
    t.file ("one.mid", 1);
    t.file ("Folder/inner.mid", 1);
    t.file ("elsewhere/linked.wav", 9);
    t.link ("dropped link.wav", t["elsewhere/linked.wav"].getFullPathName());
    t.fifo ("pipe.wav");

    // The relative path, the missing file and the pipe give no entries, and the folder dropped
    // twice is listed twice.
    const auto items = walkDroppedPaths (dropOf ({ t["one.mid"].getFullPathName(), "relative/one.mid", t["missing.mid"].getFullPathName(),
                                           t["pipe.wav"].getFullPathName(), t["Folder"].getFullPathName(),
                                           t["dropped link.wav"].getFullPathName(), t["Folder"].getFullPathName() }));
    EXPECT_EQ (listing (items), juce::StringArray ({ "one.mid", "Folder/", "Folder/inner.mid", "dropped link.wav", "Folder/", "Folder/inner.mid" }));
    // The three skipped paths leave no entries, so items[2] is the dropped link; its size is its
    // target's 9 bytes.
    EXPECT_EQ (items[2].size, 9) << "a link the user dropped is the file it leads to";
}

TEST (DropWalk, TheWalkEndsAtItsLimitsOrWhenToldToStop)
{
    TempFolder t;
    for (int i = 0; i < 30; ++i)
        t.file ("Pack/f/" + juce::String (i).paddedLeft ('0', 2) + ".mid", 1);
    juce::String deep = "Deep";
    for (int level = 0; level < 5; ++level)
        deep += "/d" + juce::String (level);
    t.file (deep + "/bottom.mid", 1);

    // Entries looked at: the folder "f" and its 30 files.
    DropWalkLimits entries;
    // 11 entries looked at are the folder f and 10 of its files, so the listing has Pack/, f/ and
    // 10 files.
    entries.maxEntries = 11;
    const auto cut = listing (walkDroppedPaths (dropOf ({ t["Pack"].getFullPathName() }), entries));
    EXPECT_EQ (cut.size(), 2 + 10) << cut.joinIntoString (" ");
    // 31 covers f and all 30 files, giving 32 lines with Pack/.
    entries.maxEntries = 31;
    EXPECT_EQ (listing (walkDroppedPaths (dropOf ({ t["Pack"].getFullPathName() }), entries)).size(), 1 + 1 + 30);

    DropWalkLimits shallow;
    // Depth 3 keeps the dropped folder and three levels below it; d3, d4 and bottom.mid are not
    // reached.
    shallow.maxDepth = 3;
    EXPECT_EQ (listing (walkDroppedPaths (dropOf ({ t["Deep"].getFullPathName() }), shallow)),
               juce::StringArray ({ "Deep/", "Deep/d0/", "Deep/d0/d1/", "Deep/d0/d1/d2/" }));

    int asked = 0;
    // The callback returns true from its sixth call, and the walk ends well short of all entries
    // of the two folders.
    const auto stopped = walkDroppedPaths (dropOf ({ t["Pack"].getFullPathName(), t["Deep"].getFullPathName() }), {}, [&] { return ++asked > 5; });
    EXPECT_LT (listing (stopped).size(), 10);
}
