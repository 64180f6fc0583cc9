#include <gtest/gtest.h>
#include "editor/SampleFolderScan.h"
#include "support/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tg;
using namespace tg::test;

namespace
{
PathBytes bytesOfFile (const juce::File& f) { return bytesOf (f.getFullPathName()); }

juce::StringArray relsOf (const std::vector<PathBytes>& files, const juce::File& root)
{
    juce::StringArray rels;
    for (const auto& f : files)
        rels.add (juce::File (juce::String::fromUTF8 (f.data(), (int) f.size())).getRelativePathFrom (root));
    return rels;
}
} // namespace

TEST (SampleFolderScan, ATreeWithALinkLoopAndCapitalExtensionsGivesTheFirst4000FilesByName)
{
    TempFolder t;
    // 5,000 files over five folders, every other one with its extension in capitals; numbers
    // are zero-padded so the name order is plain to see.
    juce::StringArray all;
    for (int i = 0; i < 5000; ++i)
    {
        const auto rel = juce::String ("set") + juce::String (i / 1000) + "/hit " + juce::String (i).paddedLeft ('0', 4)
                         + (i % 2 == 0 ? ".wav" : ".WAV");
        t.file (rel, 0);
        all.add (rel);
    }
    t.link ("set0/back up", "..");     // a loop: set0/back up/set0/back up/...
    t.link ("set4/again", "../set4");  // a folder linking to itself
    t.file ("set1/notes.txt", 0);

    const auto rels = relsOf (scanSampleFolder (bytesOfFile (t.root), {}), t.root);
    ASSERT_EQ (rels.size(), 4000);
    all.sortNatural();
    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ (rels[i], all[i]) << i;
}

TEST (SampleFolderScan, OnlyRegularSoundFilesAreListedAndNoFolderTwice)
{
    TempFolder t;
    t.file ("Kick 10.aif");
    t.file ("kick 2.Flac");
    t.file ("Loop.m4a");
    t.file (".hidden/Clap.mp3");
    t.file ("readme");
    t.fifo ("pipe.wav");
    t.folder ("folder.wav");
    t.link ("dangling.wav", "nowhere.wav");
    t.link ("zero.wav", "/dev/zero");
    t.file ("real/Snare.ogg");
    t.link ("alias", "real");            // the same folder by a second name: listed once
    t.link ("song.wav", "real/Snare.ogg"); // a link to a file is that file

    const auto rels = relsOf (scanSampleFolder (bytesOfFile (t.root), {}), t.root);
    // Folder entries sort by name without regard to case, numbers by value.
    EXPECT_EQ (rels, juce::StringArray ({ ".hidden/Clap.mp3", "alias/Snare.ogg", "kick 2.Flac", "Kick 10.aif", "song.wav" }));
}

TEST (SampleFolderScan, TheScanEndsAtItsLimitsOrWhenToldToStop)
{
    TempFolder t;
    for (int i = 0; i < 30; ++i)
        t.file ("f/" + juce::String (i).paddedLeft ('0', 2) + ".wav", 0);

    SampleScanLimits fewFiles;
    fewFiles.maxFiles = 7;
    EXPECT_EQ (scanSampleFolder (bytesOfFile (t.root), fewFiles).size(), 7u);

    // Entries seen: the folder "f" and its 30 files.
    SampleScanLimits entries;
    entries.maxEntries = 31;
    EXPECT_EQ (scanSampleFolder (bytesOfFile (t.root), entries).size(), 30u);
    entries.maxEntries = 30;
    EXPECT_TRUE (scanSampleFolder (bytesOfFile (t.root), entries).empty()) << "a cut listing reports nothing from that folder";

    int asked = 0;
    const auto stopped = scanSampleFolder (bytesOfFile (t.root), {}, [&] { return ++asked > 3; });
    EXPECT_LT (stopped.size(), 30u);
    EXPECT_EQ (scanSampleFolder (bytesOfFile (t.root), {}).size(), 30u);
}

TEST (SampleFolderScan, AFolderThatIsNotThereGivesNothing)
{
    TempFolder t;
    EXPECT_TRUE (scanSampleFolder (bytesOfFile (t["missing"]), {}).empty());
    EXPECT_TRUE (scanSampleFolder (bytesOfFile (t.file ("x.wav")), {}).empty());
}

TEST (SampleFolderScan, NamesThatAreNotUtf8AreListedAndSortedByHowTheyRead)
{
    TempFolder t;
    // Latin-1 and Windows-1252 bytes, as archives made elsewhere unpack them.
    const auto root = bytesOfFile (t.root);
    ::mkdir ((root + "/Caf\xe9 Kicks").c_str(), 0755);
    for (const char* name : { "/Caf\xe9 Kicks/kick.wav", "/snare\x80.WAV", "/kick.\xafwav", "/Good.wav" })
    {
        const int fd = ::open ((root + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE (fd, 0) << name;
        ::close (fd);
    }
    const auto found = scanSampleFolder (root, {});
    const std::vector<PathBytes> expected { root + "/Caf\xe9 Kicks/kick.wav", root + "/Good.wav", root + "/snare\x80.WAV" };
    EXPECT_EQ (found, expected) << "\"kick.\\xafwav\" has no sound file's extension";
}
