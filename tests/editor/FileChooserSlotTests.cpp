#include <gtest/gtest.h>
#include "editor/FileChooserSlot.h"
#include "editor/SamplePicker.h"
#include "support/FakeDialogs.h"
#include "support/MessageLoop.h"
#include "support/RecordingSink.h"
#include "support/TempFolder.h"

#include <cstdlib>

using namespace tg;
using namespace tg::test;
using Purpose = FileChooserSlot::Purpose;

TEST (FileChooserSlot, ASaveIsNeverLostToAPickButReplacesAnyDialog)
{
    const struct
    {
        const char* name;
        Purpose first, second;
        bool secondOpens;
    } cases[] = {
        { "pick, then pick", Purpose::pick, Purpose::pick, true },
        { "pick, then save", Purpose::pick, Purpose::save, true },
        { "save, then pick", Purpose::save, Purpose::pick, false },
        { "save, then save", Purpose::save, Purpose::save, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeDialogs dialogs;
        FileChooserSlot slot (dialogs.launcher());
        int firstClosed = 0, secondClosed = 0;
        std::optional<Purpose> firstReplacedBy;
        // The fourth argument is called with the purpose of whichever dialog replaces this one.
        ASSERT_TRUE (slot.open (c.first, {}, [&] (auto&) { ++firstClosed; }, [&] (Purpose by) { firstReplacedBy = by; }));
        // Opened without a replacement callback, since nothing opens after it.
        const bool opened = slot.open (c.second, {}, [&] (auto&) { ++secondClosed; });

        EXPECT_EQ (opened, c.secondOpens);
        EXPECT_EQ (dialogs.launched.size(), c.secondOpens ? 2u : 1u);
        EXPECT_EQ (dialogs.launched[0].exists, ! c.secondOpens) << "a replaced dialog is destroyed";
        // Only a replaced first dialog hears about it, and it hears the second dialog's purpose.
        EXPECT_EQ (firstReplacedBy, c.secondOpens ? std::optional<Purpose> (c.second) : std::nullopt);
        EXPECT_EQ (slot.openPurpose(), c.secondOpens ? c.second : c.first);

        // Closing a destroyed dialog does nothing, so only the surviving dialog's callback can
        // run.
        dialogs.close (0, { juce::File ("/a.wav") });
        dialogs.close (dialogs.launched.size() - 1, { juce::File ("/b.wav") });
        EXPECT_EQ (firstClosed, c.secondOpens ? 0 : 1) << "a replaced dialog never reports";
        EXPECT_EQ (secondClosed, c.secondOpens ? 1 : 0);
        // Once its dialog answered, the slot holds nothing open.
        EXPECT_FALSE (slot.openPurpose().has_value());
    }
}

TEST (FileChooserSlot, ADialogThatHasAnsweredIsNoLongerOpen)
{
    FakeDialogs dialogs;
    FileChooserSlot slot (dialogs.launcher());
    std::optional<Purpose> replaced;
    // No close callback is needed here; only the replacement callback is watched.
    slot.open (Purpose::save, {}, {}, [&] (Purpose by) { replaced = by; });
    dialogs.close (0);
    // A pick can open after a save has answered, because the save is no longer open.
    EXPECT_TRUE (slot.open (Purpose::pick, {}, {}));
    EXPECT_FALSE (replaced.has_value()) << "a closed dialog is not replaced";
}

TEST (FileChooserSlot, ClosingThePickClosesItsDialogAsACancelAndLeavesASaveOpen)
{
    const struct
    {
        const char* name;
        Purpose open;
        bool closes;
    } cases[] = {
        { "a pick", Purpose::pick, true },
        { "a save", Purpose::save, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeDialogs dialogs;
        FileChooserSlot slot (dialogs.launcher());
        std::vector<FileChooserSlot::Results> answers;
        // answers records each result set the owner receives, empty for a cancel.
        slot.open (c.open, {}, [&] (const auto& results) { answers.push_back (results); });

        // Only a pick is closed; an open save is left alone.
        slot.closePick();
        EXPECT_EQ (dialogs.launched[0].exists, ! c.closes);
        ASSERT_EQ (answers.size(), c.closes ? 1u : 0u) << "the owner of a closed pick hears it as a cancel";
        if (c.closes)
            EXPECT_TRUE (answers[0].isEmpty());
        EXPECT_EQ (slot.openPurpose().has_value(), ! c.closes);

        // The user's choice in a dialog that stayed open still arrives; a closed one has none.
        dialogs.close (0, { juce::File ("/a.wav") });
        EXPECT_EQ (answers.size(), 1u);
        // The closed pick's dialog has no answer left, while the save still gets its one file.
        EXPECT_EQ (answers.back().size(), c.closes ? 0 : 1);
        slot.closePick(); // nothing open: nobody hears anything
        EXPECT_EQ (answers.size(), 1u);
    }
}

TEST (FileChooserSlot, AnOpenDialogClosesWithTheSlotWithoutAnswering)
{
    FakeDialogs dialogs;
    int closed = 0;
    {
        FileChooserSlot slot (dialogs.launcher());
        // The slot is destroyed at the end of this scope with its dialog still open.
        slot.open (Purpose::save, {}, [&] (auto&) { ++closed; });
    }
    EXPECT_FALSE (dialogs.launched[0].exists);
    // The destroyed dialog cannot be closed, so the callback never runs.
    EXPECT_FALSE (dialogs.close (0));
    EXPECT_EQ (closed, 0);
}

//==============================================================================
// The framework's own chooser runs the desktop's dialog program; a stand-in "zenity" first on
// the search path writes down how it was started and prints the chosen paths.
namespace
{
// On construction, puts a zenity script first on PATH. The script logs its working folder and then
// each argument, one per line. It exits with status 1 when the answer file is empty, which acts as
// a cancel, and otherwise prints that file's contents. The destructor restores the old PATH.
struct StubZenity
{
    TempFolder t { "tg-zenity" };
    juce::File log = t["zenity.log"], answer = t["zenity.answer"];
    juce::String oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});

    StubZenity()
    {
        auto script = t["bin/zenity"];
        script.getParentDirectory().createDirectory();
        script.replaceWithText ("#!/bin/sh\n"
                                "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + log.getFullPathName() + "'\n"
                                "[ -s '" + answer.getFullPathName() + "' ] || exit 1\n"
                                "cat '" + answer.getFullPathName() + "'\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        setenv ("PATH", (t["bin"].getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
        // Cleared so that the choice of dialog program does not depend on the session the tests
        // run in.
        unsetenv ("KDE_FULL_SESSION");
    }

    ~StubZenity() { setenv ("PATH", oldPath.toRawUTF8(), 1); }

    // Element 0 is the dialog's working folder, and the rest are its arguments in order.
    juce::StringArray started() const { return juce::StringArray::fromLines (log.loadFileAsString().trimEnd()); }
};
} // namespace

TEST (FrameworkChooser, TheDesktopDialogStartsInTheMusicFolderWithTheModesSettingsAndLeavesTheWorkingFolder)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StubZenity zenity;
    const auto music = zenity.t.folder ("Music");
    const auto kick = zenity.t.file ("Music/Kits/KICK.WAV"), snare = zenity.t.file ("Music/Kits/Snare.wav");
    const auto before = juce::File::getCurrentWorkingDirectory();

    // The rows give the mode passed to openSampleChooser, the dialog's answer, the arguments that
    // must appear, and the expected counts of picked folders and of files in the first folder. Two
    // files in one folder come back as one folder holding two files. Picking Music gives one
    // folder with the two files of Kits. A cancel still sends a "tgSamplesPicked" event, with no
    // folders in it.
    const struct
    {
        const char* mode;
        juce::String answer;
        std::vector<const char*> args;
        int folders, files;
    } cases[] = {
        { "audio", kick.getFullPathName(),
          { "--file-selection", "--title=Open a drum loop or song",
            "--file-filter=*.wav *.WAV *.aif *.AIF *.aiff *.AIFF *.flac *.FLAC *.mp3 *.MP3 *.ogg *.OGG *.m4a *.M4A" }, 1, 1 },
        { "files", kick.getFullPathName() + ":" + snare.getFullPathName(),
          { "--file-selection", "--title=Add samples", "--multiple", "--separator=:",
            "--file-filter=*.wav *.WAV *.aif *.AIF *.aiff *.AIFF *.flac *.FLAC *.mp3 *.MP3 *.ogg *.OGG" }, 1, 2 },
        { "folder", music.getFullPathName(), { "--file-selection", "--title=Add a sample folder", "--directory" }, 1, 2 },
        { "files", {}, { "--file-selection", "--title=Add samples" }, 0, 0 },  // cancelled
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        // An empty answer makes the script exit with status 1, which the chooser takes as a
        // cancel.
        zenity.answer.replaceWithText (c.answer);
        zenity.log.deleteFile();
        FileChooserSlot slot;
        RecordingSink sink;
        SamplePicker::Options options;
        options.startFolder = [music] { return music; };
        SamplePicker picker (slot, sink, std::make_shared<bool> (true), options);

        picker.openSampleChooser (c.mode);
        // Checked right after the dialog starts: the start folder becomes the dialog process's
        // working folder, not the host's.
        EXPECT_EQ (juce::File::getCurrentWorkingDirectory(), before) << "the host's working folder stays";
        ASSERT_TRUE (pumpUntil ([&] { return sink.last ("tgSamplesPicked") != nullptr; }, 15000));

        const auto started = zenity.started();
        ASSERT_FALSE (started.isEmpty());
        EXPECT_EQ (started[0], music.getFullPathName()) << "the dialog starts in the music folder";
        for (const auto* arg : c.args)
            EXPECT_TRUE (started.contains (arg)) << arg << " in " << started.joinIntoString (" ");

        const auto folders = sink.last ("tgSamplesPicked")->payload.getProperty ("folders", {});
        ASSERT_EQ (folders.size(), c.folders);
        if (c.folders > 0)
            EXPECT_EQ (folders[0].getProperty ("files", {}).size(), c.files);
    }
}

TEST (FrameworkChooser, SeveralPickedFilesKeepNamesWithColonsAndQuotes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    StubZenity zenity;
    const auto music = zenity.t.folder ("Music");
    // The dialog answers absolute paths joined by ":"; the names themselves may hold ":" and '"'.
    const struct
    {
        const char* name;
        std::vector<const char*> files;
    } cases[] = {
        { "plain names", { "Kits/kick.wav", "Kits/snare.wav" } },
        { "a colon in a name", { "Kits/Kick: hard.wav", "Kits/snare.wav" } },
        { "a colon at the end of a name", { "Kits/hat.wav", "Kits/Snare 1:.wav", "Kits/ride.wav" } },
        { "a folder whose name ends in a colon", { "Kits:/tom.wav", "Kits/snare.wav" } },
        { "a quote in a name", { "Kits/12\" floor.wav", "Kits/snare.wav" } },
    };
    const auto before = juce::File::getCurrentWorkingDirectory();
    // Hosts are often started from "/", where every path is under the working folder.
    for (const auto& workingFolder : { before, juce::File ("/") })
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name + juce::String (" from ") + workingFolder.getFullPathName());
        // Every row changes the working folder, so the original is restored after the loops.
        workingFolder.setAsCurrentWorkingDirectory();
        juce::StringArray paths;
        for (const auto* rel : c.files)
            paths.add (zenity.t.file (rel).getFullPathName());
        zenity.answer.replaceWithText (paths.joinIntoString (":"));
        FileChooserSlot slot;
        RecordingSink sink;
        SamplePicker::Options options;
        options.startFolder = [music] { return music; };
        SamplePicker picker (slot, sink, std::make_shared<bool> (true), options);

        picker.openSampleChooser ("files");
        ASSERT_TRUE (pumpUntil ([&] { return sink.last ("tgSamplesPicked") != nullptr; }, 15000));

        juce::StringArray picked;
        const auto folders = sink.last ("tgSamplesPicked")->payload.getProperty ("folders", {});
        for (int i = 0; i < folders.size(); ++i)
            for (int j = 0; j < folders[i].getProperty ("files", {}).size(); ++j)
                picked.add (folders[i].getProperty ("files", {})[j].getProperty ("path", {}).toString());
        // The picker may group or reorder files, so both lists are sorted before comparing.
        picked.sort (false);
        paths.sort (false);
        EXPECT_EQ (picked.joinIntoString (" | "), paths.joinIntoString (" | "));
    }
    before.setAsCurrentWorkingDirectory();
}
