#include <gtest/gtest.h>
#include "editor/SamplePicker.h"
#include "support/FakeDialogs.h"
#include "support/MessageLoop.h"
#include "support/RecordingSink.h"
#include "support/StalledMounts.h"
#include "support/TempFolder.h"

#include <atomic>
#include <thread>

using namespace tg;
using namespace tg::test;
using Flags = juce::FileBrowserComponent::FileChooserFlags;

namespace
{
// Generous: only reached when an answer never comes.
constexpr int answerLimitMs = 15000;

juce::String field (const juce::var& o, const char* name) { return o.getProperty (name, {}).toString(); }

// Members are built in declaration order: the GUI initialiser first so JUCE's message manager
// exists, then the slot over the fake dialogs, and the picker last, only when make() is called.
struct Picking : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempFolder t { "tg-picks" };
    FakeDialogs dialogs;
    FileChooserSlot slot { dialogs.launcher() };
    RecordingSink sink;
    // Shared with the picker; once it is false, dialog results that arrive later are not answered.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    SamplePicker::Options options;
    std::unique_ptr<SamplePicker> picker;

    Picking()
    {
        // Captures this so the folder is read from t each time the picker asks for it.
        options.startFolder = [this] { return t["Music"]; };
    }

    // Replaces any earlier picker, and destroying the old one is how the tests close the editor.
    SamplePicker& make()
    {
        picker = std::make_unique<SamplePicker> (slot, sink, alive, options);
        return *picker;
    }

    // Counts every id the sink has recorded.
    int answers() const { return sink.ids().size(); }

    juce::var lastFolders() const
    {
        const auto* e = sink.last ("tgSamplesPicked");
        // With no such event, the result is a void var whose size is 0.
        return e != nullptr ? e->payload.getProperty ("folders", {}) : juce::var();
    }

    // Pumps the message loop until n answers have arrived or the limit passes, and returns whether
    // they arrived.
    bool awaitAnswers (int n) { return pumpUntil ([&] { return answers() >= n; }, answerLimitMs); }
};
} // namespace

TEST_F (Picking, EachModeOpensItsDialogInTheMusicFolder)
{
    // The mode string chooses the title, the flags and whether m4a patterns are offered. An empty
    // mode, or one in the wrong case such as "Folder", falls back to the "files" dialog.
    const struct
    {
        const char* mode;
        const char* title;
        int flags;
        bool m4a;
    } cases[] = {
        { "audio", "Open a drum loop or song", Flags::openMode | Flags::canSelectFiles, true },
        { "files", "Add samples", Flags::openMode | Flags::canSelectFiles | Flags::canSelectMultipleItems, false },
        { "folder", "Add a sample folder", Flags::openMode | Flags::canSelectDirectories, false },
        { "", "Add samples", Flags::openMode | Flags::canSelectFiles | Flags::canSelectMultipleItems, false },
        { "Folder", "Add samples", Flags::openMode | Flags::canSelectFiles | Flags::canSelectMultipleItems, false },
    };
    make();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        // Each call launches a new fake dialog, and dialogs.last() gives its request without
        // closing it.
        picker->openSampleChooser (c.mode);
        const auto& r = dialogs.last().request;
        EXPECT_EQ (r.title, c.title);
        EXPECT_EQ (r.flags, c.flags);
        EXPECT_EQ (r.start, t["Music"]);
        // The patterns arrive as one string separated by ";".
        const auto patterns = juce::StringArray::fromTokens (r.patterns, ";", "");
        if (juce::String (c.mode) == "folder")
        {
            EXPECT_TRUE (r.patterns.isEmpty());
            continue;
        }
        // Each extension must appear in both lower and upper case.
        for (const char* p : { "*.wav", "*.WAV", "*.aiff", "*.AIFF", "*.ogg", "*.OGG" })
            EXPECT_TRUE (patterns.contains (p)) << p;
        // Both m4a patterns are offered only in "audio" mode.
        EXPECT_EQ (patterns.contains ("*.m4a") && patterns.contains ("*.M4A"), c.m4a);
    }
}

TEST_F (Picking, ChosenFilesAreAnsweredByFolderAndCancelsWithNoFolders)
{
    const auto loop = t.file ("Music/Loops/Funk 92.WAV");
    const auto a = t.file ("Music/b/1.wav"), b = t.file ("Music/a/2.wav"), c = t.file ("Music/b/3.wav");
    make();

    picker->openSampleChooser ("audio");
    // Closing dialog 0 with the loop answers at once, without pumping: file picks need no scan.
    dialogs.close (0, { loop });
    auto folders = lastFolders();
    ASSERT_EQ (folders.size(), 1);
    EXPECT_EQ (field (folders[0], "path"), t["Music/Loops"].getFullPathName());
    EXPECT_EQ (field (folders[0], "name"), "Loops");
    EXPECT_EQ (field (folders[0]["files"][0], "path"), loop.getFullPathName());
    EXPECT_EQ (field (folders[0]["files"][0], "name"), "Funk 92");
    EXPECT_EQ (field (folders[0]["files"][0], "rel"), "Funk 92.WAV");

    picker->openSampleChooser ("files");
    dialogs.close (1, { a, b, c });
    folders = lastFolders();
    // Folders come in path order, a before b, and b's files keep the chooser's order, 1 then 3.
    ASSERT_EQ (folders.size(), 2);
    EXPECT_EQ (field (folders[0], "name"), "a");
    EXPECT_EQ (field (folders[1]["files"][0], "name"), "1");
    EXPECT_EQ (field (folders[1]["files"][1], "name"), "3");

    for (const char* mode : { "audio", "files", "folder" })
    {
        SCOPED_TRACE (mode);
        const int before = answers();
        picker->openSampleChooser (mode);
        // Closing without files is a cancel; its answer still holds an empty array rather than a
        // void folders value.
        dialogs.close (dialogs.launched.size() - 1);
        ASSERT_EQ (answers(), before + 1) << "a cancel is answered at once";
        EXPECT_EQ (lastFolders().size(), 0);
        EXPECT_TRUE (lastFolders().isArray());
    }
}

TEST_F (Picking, APickedFolderIsScannedAndAnsweredEvenWithoutSamples)
{
    t.file ("Music/Kit/Deep/Down/Kick.aiff");
    t.file ("Music/Kit/Loop.m4a");
    t.folder ("Music/Empty");
    make();

    picker->openSampleChooser ("folder");
    dialogs.close (0, { t["Music/Kit"] });
    // A folder pick is scanned on another thread, so the test pumps until its answer arrives.
    ASSERT_TRUE (awaitAnswers (1));
    auto folders = lastFolders();
    ASSERT_EQ (folders.size(), 1);
    EXPECT_EQ (field (folders[0], "name"), "Kit");
    // Loop.m4a is audio but has no sample extension, so only the deep Kick.aiff is listed.
    ASSERT_EQ (folders[0]["files"].size(), 1) << "an m4a file is not a sample";
    // rel is relative to the picked folder and uses the platform separator.
    EXPECT_EQ (field (folders[0]["files"][0], "rel"), juce::String ("Deep/Down/Kick.aiff").replaceCharacter ('/', juce::File::getSeparatorChar()));

    picker->openSampleChooser ("folder");
    dialogs.close (1, { t["Music/Empty"] });
    ASSERT_TRUE (awaitAnswers (2));
    folders = lastFolders();
    ASSERT_EQ (folders.size(), 1);
    // An existing folder with no samples is still answered as one folder with an empty file list.
    EXPECT_EQ (folders[0]["files"].size(), 0);

    picker->openSampleChooser ("folder");
    dialogs.close (2, { t["Music/vanished"] });
    ASSERT_TRUE (awaitAnswers (3));
    // A folder that does not exist gives no folders at all.
    EXPECT_EQ (lastFolders().size(), 0);
}

TEST_F (Picking, AHugeFolderIsScannedWhileTheMessageThreadKeepsItsRhythm)
{
    // Hit i goes into folder i % 5, and every third hit has an upper-case extension, so each
    // folder holds 1,000 files.
    for (int i = 0; i < 5000; ++i)
        t.file ("Music/Big/" + juce::String (i % 5) + "/Hit " + juce::String (i).paddedLeft ('0', 4) + (i % 3 == 0 ? ".WAV" : ".wav"), 0);
    // A link from folder 0 back to its parent makes a loop that the scan must not follow.
    t.link ("Music/Big/0/up", "..");

    // Stands in for the status timer: the scan may not end before it has ticked three times,
    // which it can only do while the scan runs elsewhere.
    struct Ticker : juce::Timer
    {
        std::atomic<int> ticks { 0 };
        void timerCallback() override { ++ticks; }
    } ticker;
    // The timer fires on the message thread, so ticks advance only while that thread is free to
    // run.
    ticker.startTimer (100);
    std::atomic<bool> scanOnMessageThread { false }, tickedDuringScan { false };
    options.scan = [&] (const PathBytes& root, const SampleScanLimits& limits, const std::function<bool()>& stop)
    {
        scanOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        const int start = ticker.ticks;
        auto files = scanSampleFolder (root, limits, stop);
        for (int waited = 0; ticker.ticks < start + 3 && waited < 5000; waited += 5)
            juce::Thread::sleep (5);
        tickedDuringScan = ticker.ticks >= start + 3;
        return files;
    };
    make();

    picker->openSampleChooser ("folder");
    dialogs.close (0, { t["Music/Big"] });
    // The scan is already under way right after close returns, before any pumping.
    EXPECT_TRUE (picker->isScanning());
    ASSERT_TRUE (awaitAnswers (1));
    EXPECT_FALSE (scanOnMessageThread);
    EXPECT_TRUE (tickedDuringScan);

    const auto files = lastFolders()[0]["files"];
    // Of the 5,000 files, 4,000 come back.
    ASSERT_EQ (files.size(), 4000);
    juce::StringArray rels;
    for (int i = 0; i < files.size(); ++i)
        rels.add (field (files[i], "rel"));
    // Folder 0 holds hits 0, 5, 10, ...: the first 4,000 by name are folders 0 to 3 whole.
    EXPECT_EQ (rels[0], "0/Hit 0000.WAV");
    // Hit 0005 is in folder 0 and 5 % 3 is 2, giving ".wav". Hit 4995 is folder 0's last, 1,000th
    // entry, so index 1000 starts folder 1 with hit 0001. Hit 4998 gives 4998 % 5 = 3 and 4998 % 3
    // = 0, making it folder 3's last, as "Hit 4998.WAV".
    EXPECT_EQ (rels[1], "0/Hit 0005.wav");
    EXPECT_EQ (rels[999], "0/Hit 4995.WAV");
    EXPECT_EQ (rels[1000], "1/Hit 0001.wav");
    EXPECT_EQ (rels[3999], "3/Hit 4998.WAV");
    EXPECT_FALSE (rels.joinIntoString ("|").contains ("up/")) << "the loop back up is not followed";
}

TEST_F (Picking, APickWhileASaveIsOpenGivesWayAndASaveEndsAnOpenPick)
{
    make();
    int saved = 0;
    // The save takes the single chooser slot, and open reports that it succeeded.
    ASSERT_TRUE (slot.open (FileChooserSlot::Purpose::save, {}, [&] (auto&) { ++saved; }));
    // A pick while the save holds the slot launches no dialog and is answered at once with no
    // folders.
    picker->openSampleChooser ("files");
    ASSERT_EQ (answers(), 1) << "answered at once";
    EXPECT_EQ (lastFolders().size(), 0);
    EXPECT_EQ (dialogs.launched.size(), 1u);
    // Dialog 0 is the save's, and closing it runs the save's callback.
    EXPECT_TRUE (dialogs.close (0, { juce::File ("/tmp/groove.mid") }));
    EXPECT_EQ (saved, 1) << "the save went through";

    // This pick's dialog is open but unanswered until the save below takes the slot.
    picker->openSampleChooser ("audio");
    EXPECT_EQ (answers(), 1);
    slot.open (FileChooserSlot::Purpose::save, {}, {});
    EXPECT_EQ (answers(), 2) << "the pick a save replaced is answered empty";
    EXPECT_EQ (lastFolders().size(), 0);
}

TEST_F (Picking, ANewPickSupersedesTheOldOneAndItsScan)
{
    t.file ("Music/A/a.wav");
    t.file ("Music/B/b.wav");
    std::atomic<bool> oldScanBegun { false }, oldScanStopped { false };
    options.scan = [&] (const PathBytes& root, const SampleScanLimits& limits, const std::function<bool()>& stop)
    {
        if (root == bytesOf (t["Music/A"].getFullPathName()))
        {
            oldScanBegun = true;
            for (int waited = 0; ! stop() && waited < 10000; waited += 2)
                juce::Thread::sleep (2);
            oldScanStopped = stop();
        }
        return scanSampleFolder (root, limits, stop);
    };
    make();

    picker->openSampleChooser ("files");
    // A second open before the first is closed replaces the first dialog: closing it then returns
    // false and sends nothing.
    picker->openSampleChooser ("files");
    EXPECT_FALSE (dialogs.close (0, {})) << "the first dialog is gone";
    EXPECT_EQ (answers(), 0) << "the page settles the superseded pick itself";
    dialogs.close (1);
    EXPECT_EQ (answers(), 1);

    picker->openSampleChooser ("folder");
    dialogs.close (2, { t["Music/A"] });
    // The test waits until A's scan is running, so that picking B supersedes a scan already in
    // progress.
    ASSERT_TRUE (pumpUntil ([&] { return oldScanBegun.load(); }, answerLimitMs));
    picker->openSampleChooser ("folder");
    dialogs.close (3, { t["Music/B"] });
    ASSERT_TRUE (awaitAnswers (2));
    // After B's answer, the test pumps until A's scan thread ends too. Only two answers exist, so
    // A's result never arrived.
    pumpUntil ([&] { return ! picker->isScanning(); }, answerLimitMs);
    EXPECT_TRUE (oldScanStopped);
    EXPECT_EQ (answers(), 2);
    EXPECT_EQ (field (lastFolders()[0], "name"), "B");
}

TEST_F (Picking, ANewPickIsAnsweredWhileAnEarlierScanIsStuckWhichEndsUnanswered)
{
    t.file ("Music/Stalled/a.wav");
    t.file ("Music/B/b.wav");
    // The first scan waits in the file system, deaf to its stop flag, until the test lets it go.
    // What it shares with the test outlives the test, should the test end before it does.
    struct Stall
    {
        std::atomic<bool> stuck { false }, release { false }, sawStop { false };
    };
    const auto stall = std::make_shared<Stall>();
    // The guard releases the stall on every way out of the test, including a failed ASSERT, so the
    // scan thread can finish.
    const auto letGo = juce::ScopeGuard { [stall] { stall->release = true; } };
    // The stalled path is captured by value, like stall, so the lambda needs nothing owned by the
    // test.
    options.scan = [stall, stalled = bytesOf (t["Music/Stalled"].getFullPathName())]
                   (const PathBytes& root, const SampleScanLimits& limits, const std::function<bool()>& stop)
    {
        if (root == stalled)
        {
            stall->stuck = true;
            for (int waited = 0; ! stall->release && waited < answerLimitMs; waited += 2)
                juce::Thread::sleep (2);
            stall->sawStop = stop();
        }
        return scanSampleFolder (root, limits, stop);
    };
    make();
    // runningThreads gives a count of scan threads, read here through a pointer.
    const auto running = picker->runningThreads();

    picker->openSampleChooser ("folder");
    dialogs.close (0, { t["Music/Stalled"] });
    ASSERT_TRUE (pumpUntil ([&] { return stall->stuck.load(); }, answerLimitMs));

    // The page settles the stuck pick as cancelled when it asks again; the new one is answered.
    for (const char* mode : { "folder", "files" })
    {
        SCOPED_TRACE (mode);
        const int before = answers();
        picker->openSampleChooser (mode);
        // "folder" picks folder B and "files" picks b.wav inside it; both are answered as the
        // single folder B.
        dialogs.close (dialogs.launched.size() - 1, { juce::String (mode) == "folder" ? t["Music/B"] : t["Music/B/b.wav"] });
        ASSERT_TRUE (awaitAnswers (before + 1));
        ASSERT_EQ (lastFolders().size(), 1);
        EXPECT_EQ (field (lastFolders()[0], "name"), "B");
        // release is still false, which proves the answer did not wait for the stuck scan.
        EXPECT_FALSE (stall->release) << "answered while the stuck scan still waits";
    }

    stall->release = true;
    EXPECT_TRUE (pumpUntil ([&] { return ! picker->isScanning(); }, answerLimitMs)) << "the stuck scan ends by itself";
    EXPECT_TRUE (stall->sawStop) << "it learns it was superseded";
    // Pumping gives any late answer from the stuck scan time to arrive before the count is
    // checked.
    pumpFor (50);
    EXPECT_EQ (answers(), 2) << "its folder never reaches the page";
    EXPECT_TRUE (pumpUntil ([&] { return running->load() == 0; }, answerLimitMs)) << "no thread stays";
}

TEST_F (Picking, AFolderElsewhereIsAnsweredHoweverManyScansAreStuckOnAStalledMount)
{
    t.file ("Music/Stalled/a.wav");
    t.file ("Music/B/b.wav");
    struct Stall
    {
        std::atomic<int> stuck { 0 };
        std::atomic<bool> release { false };
    };
    const auto stall = std::make_shared<Stall>();
    const auto letGo = juce::ScopeGuard { [stall] { stall->release = true; } };
    // placeOf places Music/Stalled apart from the rest, and the test expects no more than two
    // scans ever to enter it.
    options.placeOf = standInMounts ({ t["Music/Stalled"] });
    options.scan = [stall, stalled = bytesOf (t["Music/Stalled"].getFullPathName())]
                   (const PathBytes& root, const SampleScanLimits& limits, const std::function<bool()>& stop)
    {
        if (root == stalled)
        {
            ++stall->stuck;
            for (int waited = 0; ! stall->release && waited < answerLimitMs; waited += 2)
                juce::Thread::sleep (2); // deaf to its stop flag, like a listing in the kernel
        }
        return scanSampleFolder (root, limits, stop);
    };
    make();
    const auto running = picker->runningThreads();

    // The user tries the stalled folder again and again once it hangs: each pick supersedes
    // the one before, but the scans already in the file system stay there.
    for (int i = 1; i <= 6; ++i)
    {
        picker->openSampleChooser ("folder");
        dialogs.close (dialogs.launched.size() - 1, { t["Music/Stalled"] });
        // The stuck count reaches 1 after the first pick and 2 after the second, then stays at 2
        // through the sixth: later picks start no scan that gets stuck there.
        ASSERT_TRUE (pumpUntil ([&] { return stall->stuck.load() == std::min (i, 2); }, answerLimitMs)) << i;
    }

    picker->openSampleChooser ("folder");
    dialogs.close (dialogs.launched.size() - 1, { t["Music/B"] });
    ASSERT_TRUE (awaitAnswers (1));
    ASSERT_EQ (lastFolders().size(), 1);
    EXPECT_EQ (field (lastFolders()[0], "name"), "B");
    EXPECT_EQ (stall->stuck.load(), 2) << "no more threads went to the stalled mount";
    // Two scans stuck in the stalled folder plus B's makes at most three threads.
    EXPECT_LE (running->load(), 3);

    stall->release = true;
    EXPECT_TRUE (pumpUntil ([&] { return ! picker->isScanning(); }, answerLimitMs));
    EXPECT_EQ (answers(), 1) << "the superseded picks stay unanswered";
}

TEST_F (Picking, AFolderPickedOnARealMountThatStopsAnsweringHoldsUpNeitherTheMessageThreadNorAPickElsewhere)
{
    UnansweringMount mount (t["Music/Network share"]);
    // Mounting can need rights the user lacks, so the test is skipped then.
    if (! mount.mounted())
        GTEST_SKIP() << "this user may not mount a file system";
    t.file ("Music/B/b.wav");
    // Should the pick wait in the file system on this thread, the mount answers after a while,
    // so that the test fails instead of hanging.
    std::atomic<bool> done { false }, gaveUp { false };
    // If 5 seconds pass without done, the watchdog makes the mount answer, so a blocked message
    // thread fails the test instead of hanging it.
    std::thread watchdog ([&]
    {
        for (int waited = 0; ! done && waited < 5000; waited += 5)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        gaveUp = ! done;
        mount.answerAgain();
    });
    // A std::thread must be joined before it is destroyed or std::terminate is called, so the
    // guard joins on every exit path.
    const auto stopWatching = juce::ScopeGuard { [&] { done = true; watchdog.join(); } };
    make();

    picker->openSampleChooser ("folder");
    const auto closing = juce::Time::getMillisecondCounterHiRes();
    dialogs.close (0, { mount.folder });
    // Returning within a second shows that closing the dialog did not wait in the mount on this
    // thread.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closing, 1000.0) << "the message thread never looks into the mount";
    // awaitCall returns once the scan thread is waiting inside the mount.
    ASSERT_TRUE (mount.awaitCall()) << "the scan waits in the mount";

    picker->openSampleChooser ("folder");
    dialogs.close (1, { t["Music/B"] });
    ASSERT_TRUE (awaitAnswers (1));
    EXPECT_EQ (field (lastFolders()[0], "name"), "B");
    EXPECT_FALSE (gaveUp) << "answered while the mount still hangs";

    mount.answerAgain();
    EXPECT_TRUE (pumpUntil ([&] { return ! picker->isScanning(); }, answerLimitMs));
    EXPECT_EQ (answers(), 1);
}

TEST_F (Picking, ClosingTheEditorDuringAScanThatSpinsOrIsStuckIsQuickAndLeavesNothingRunning)
{
    t.file ("Music/A/a.wav");
    // One scan spins through a huge tree, looking at its flag; the other waits on a folder
    // that stopped answering until the test lets it go.
    std::atomic<bool> spinning { false }, stuck { false }, release { false };
    std::atomic<long> spins { 0 };
    // The first round's scan spins, checking its stop flag, and the second round's waits without
    // looking at the flag until released.
    for (const bool stuckScan : { false, true })
    {
        options.scan = [&, stuckScan] (const PathBytes&, const SampleScanLimits&, const std::function<bool()>& stop)
        {
            if (stuckScan)
            {
                stuck = true;
                while (! release)
                    juce::Thread::sleep (1); // deaf to the stop flag, like a read in the kernel
            }
            else
            {
                spinning = true;
                while (! stop())
                    ++spins;
            }
            return std::vector<PathBytes> {};
        };
        make();
        const auto running = picker->runningThreads();
        picker->openSampleChooser ("folder");
        dialogs.close (dialogs.launched.size() - 1, { t["Music/A"] });
        ASSERT_TRUE (pumpUntil ([&] { return stuckScan ? stuck.load() : spinning.load(); }, answerLimitMs));

        const auto closing = juce::Time::getMillisecondCounterHiRes();
        // Resetting the picker stands for closing the editor, and it must return within a second
        // even while a scan runs.
        picker.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closing, 1000.0) << "the message thread waits a moment at most";
        if (stuckScan)
        {
            // The stuck thread still counts right after the picker is gone, and only the release
            // lets it end.
            EXPECT_EQ (running->load(), 1) << "a stuck scan is left alone, never ended by force";
            release = true;
        }
        EXPECT_TRUE (pumpUntil ([&] { return running->load() == 0; }, answerLimitMs)) << "no thread keeps running";
        const auto after = spins.load();
        pumpFor (50);
        // spins not changing over 50 ms shows that the spinning thread really stopped.
        EXPECT_EQ (spins.load(), after) << "no core stays busy";
    }
    // Neither closed picker sent any answer.
    EXPECT_EQ (answers(), 0);
}

TEST_F (Picking, ClosingTheEditorDuringAPickOrAScanAnswersNothing)
{
    t.file ("Music/A/a.wav");
    std::atomic<bool> scanning { false };
    options.scan = [&] (const PathBytes&, const SampleScanLimits&, const std::function<bool()>& stop)
    {
        scanning = true;
        while (! stop())
            juce::Thread::sleep (1);
        // A result that would show in the answer if a scan stopped by closing still reached the
        // page.
        return std::vector<PathBytes> { "/never.wav" };
    };
    make();

    picker->openSampleChooser ("folder");
    dialogs.close (0, { t["Music/A"] });
    ASSERT_TRUE (pumpUntil ([&] { return scanning.load(); }, answerLimitMs));
    picker.reset(); // stops the scan
    pumpFor (100);
    EXPECT_EQ (answers(), 0);

    make();
    picker->openSampleChooser ("files");
    *alive = false;
    dialogs.close (1, { t["Music/A/a.wav"] });
    pumpFor (50);
    EXPECT_EQ (answers(), 0);
}
