/*
 * Tests the helpers that turn sound file paths into entries for the page. sampleNameOf strips the
 * text after the last dot, and hasExtensionIn matches extension lists in any letter case.
 * makeSampleEntry builds a path/name/rel object relative to a chosen root, and groupPickedFiles
 * turns chooser results into per-folder objects sorted by path. The last test creates files whose
 * names are not valid UTF-8. It checks that entries show readable text while pathFromPage leads
 * each shown path back to the exact original bytes.
 */
#include <gtest/gtest.h>
#include "editor/SampleEntries.h"
#include "support/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tg;
using namespace tg::test;

namespace
{
// Reads one property of an entry object as a String, so the tests can compare it with text.
juce::String field (const juce::var& o, const char* name) { return o.getProperty (name, {}).toString(); }
} // namespace

TEST (SampleEntries, AFileNameLosesOnlyTheTextAfterItsLastDot)
{
    // Only the text from the last dot on is removed: "snare.tight.wav" keeps "snare.tight",
    // "..wav" keeps its first dot, and "ride." loses just the trailing dot.
    const struct { const char* file; const char* name; } cases[] = {
        { "Kick.wav", "Kick" },
        { "KICK 01.WAV", "KICK 01" },
        { "snare.tight.wav", "snare.tight" },
        { "hat", "hat" },
        { ".wav", ".wav" },           // the only dot starts the name
        { "..wav", "." },
        { "ride.", "ride" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sampleNameOf (c.file), c.name) << c.file;
}

TEST (SampleEntries, ExtensionsMatchInAnyLetterCaseAfterADot)
{
    // sample tells whether the name's extension is in sampleExtensions and audio whether it is in
    // audioExtensions. An m4a file is audio but not a sample, and a name with no dot before "wav",
    // or ending in another extension, matches neither list.
    const struct { const char* file; bool sample; bool audio; } cases[] = {
        { "kick.wav", true, true },
        { "KICK.WAV", true, true },
        { "Snare.Aiff", true, true },
        { "loop.m4a", false, true },
        { "kickwav", false, false },
        { "kick.wav.txt", false, false },
        { ".ogg", true, true },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (hasExtensionIn (c.file, sampleExtensions), c.sample) << c.file;
        EXPECT_EQ (hasExtensionIn (c.file, audioExtensions), c.audio) << c.file;
    }
}

TEST (SampleEntries, AnEntryNamesItsPathBelowThePickedFolder)
{
    TempFolder t;
    const auto deep = t.file ("Kits/Acoustic/Snare 2.flac");
    // bytesOf turns each full path into PathBytes; makeSampleEntry takes the file first and the
    // picked root second.
    const auto entry = makeSampleEntry (bytesOf (deep.getFullPathName()), bytesOf (t.root.getFullPathName()));
    EXPECT_EQ (field (entry, "path"), deep.getFullPathName());
    EXPECT_EQ (field (entry, "name"), "Snare 2");
    // rel is joined with the platform separator, so on a "/" system it reads "Kits/Acoustic/Snare
    // 2.flac".
    EXPECT_EQ (field (entry, "rel"), juce::String ("Kits") + juce::File::getSeparatorChar() + "Acoustic"
                                        + juce::File::getSeparatorChar() + "Snare 2.flac");
    // With the file's own folder as the root, rel is the bare file name.
    EXPECT_EQ (field (makeSampleEntry (bytesOf (deep.getFullPathName()), bytesOf (deep.getParentDirectory().getFullPathName())), "rel"),
               "Snare 2.flac");
}

TEST (SampleEntries, PickedFilesAreGroupedByFolderInPathOrderKeepingTheChoosersOrder)
{
    TempFolder t;
    // The files are created in one order but listed in another, so the test can show that grouping
    // keeps the chooser's order within a folder.
    const auto b2 = t.file ("beta/2.wav"), b1 = t.file ("beta/1.wav"), a = t.file ("alpha/x.WAV"), cap = t.file ("Zed/z.ogg");
    // "beta/sub.wav" is created as a folder, so despite its extension it must not be listed among
    // beta's files.
    t.folder ("beta/sub.wav");
    // The list mixes real files with a folder, a file never created ("gone") and a default
    // juce::File. Only b2, a, b1 and cap survive, and they fall into three folders: Zed, alpha and
    // beta.
    const juce::Array<juce::File> chosen { b2, t["beta/sub.wav"], a, t["beta/gone.wav"], b1, juce::File(), cap };

    const auto folders = groupPickedFiles (chosen);
    ASSERT_EQ (folders.size(), 3);
    // Character codes: a capital letter sorts before every small one.
    EXPECT_EQ (field (folders[0], "path"), t["Zed"].getFullPathName());
    EXPECT_EQ (field (folders[1], "name"), "alpha");
    EXPECT_EQ (field (folders[2], "name"), "beta");
    // beta keeps "2.wav" before "1.wav", the order the chooser gave, not name order.
    const auto* betaFiles = folders[2].getProperty ("files", {}).getArray();
    ASSERT_EQ (betaFiles->size(), 2);
    EXPECT_EQ (field ((*betaFiles)[0], "rel"), "2.wav");
    EXPECT_EQ (field ((*betaFiles)[1], "rel"), "1.wav");
    EXPECT_EQ (field (folders[1].getProperty ("files", {})[0], "name"), "x");
}

TEST (SampleEntries, NothingChosenGroupsIntoNoFolders)
{
    // An empty list and a list holding only a default juce::File both give no folders.
    EXPECT_TRUE (groupPickedFiles ({}).isEmpty());
    EXPECT_TRUE (groupPickedFiles ({ juce::File() }).isEmpty());
}

TEST (SampleEntries, ANameThatIsNotUtf8IsShownReadablyAndItsPathLeadsBackToIt)
{
    TempFolder t;
    const auto root = bytesOf (t.root.getFullPathName());
    ::mkdir ((root + "/Caf\xe9 Kicks").c_str(), 0755);
    const auto file = root + "/Caf\xe9 Kicks/snare\x80.wav";
    // O_EXCL makes open fail if the file already exists, so a non-negative descriptor shows a new
    // file was created.
    const int fd = ::open (file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE (fd, 0);
    ::close (fd);

    const auto entry = makeSampleEntry (file, root);
    // pathFromPage must turn the shown path back into the original bytes, even though the name and
    // rel read as text.
    EXPECT_EQ (pathFromPage (field (entry, "path")), std::optional<PathBytes> (file));
    EXPECT_EQ (field (entry, "name"), juce::String::fromUTF8 ("snare\u20ac"));
    EXPECT_EQ (field (entry, "rel"), juce::String::fromUTF8 ("Caf\u00e9 Kicks/snare\u20ac.wav"));

    // The chooser hands the file over as bytes in the framework's text, unchecked.
    const auto chosen = juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (file.data(), (int) file.size()));
    // Even when the file arrives only as text built from the raw bytes, its folder's path still
    // leads back to the original bytes.
    const auto folders = groupPickedFiles ({ chosen });
    ASSERT_EQ (folders.size(), 1);
    EXPECT_EQ (field (folders[0], "name"), juce::String::fromUTF8 ("Caf\u00e9 Kicks"));
    EXPECT_EQ (pathFromPage (field (folders[0], "path")), std::optional<PathBytes> (root + "/Caf\xe9 Kicks"));
    EXPECT_EQ (field (folders[0]["files"][0], "name"), juce::String::fromUTF8 ("snare\u20ac"));
}
