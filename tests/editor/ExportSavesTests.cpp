/*
 * Tests ExportSaves, which writes exported bytes either straight into a downloads folder or
 * through a save dialog opened via FileChooserSlot, and reports each outcome as a "tgSaved" event
 * on a RecordingSink. The Saving fixture wires in fake dialogs, temporary Downloads and Desktop
 * folders, and a place finder, and lets a test inject its own writer. Its helpers pump the message
 * loop until an answer or a new dialog appears. Tests cover collision-free names, the dialog's
 * request, refused input, read-only, append-only and hard-linked targets, and writes kept off the
 * message thread. They also cover stalled mounts and closing the editor while dialogs or writes
 * are still pending.
 */
#include <gtest/gtest.h>
#include "editor/ExportSaves.h"
#include "editor/LegalFileName.h"
#include "support/FakeDialogs.h"
#include "support/MessageLoop.h"
#include "support/RecordingSink.h"
#include "support/StalledMounts.h"
#include "support/TempFolder.h"

#include <atomic>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>

using namespace tg;
using namespace tg::test;
using Flags = juce::FileBrowserComponent::FileChooserFlags;

namespace
{
// Leaves out the terminating NUL, so a file written from these bytes compares equal to the plain
// text through loadFileAsString.
juce::MemoryBlock bytesOf (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }
// Base64 of the text without its terminator, in the form saveGroove takes as its second field.
juce::String base64Of (const char* text) { return juce::Base64::toBase64 (text, std::strlen (text)); }

// Members are initialised in declaration order, so downloads, desktop and placeOf already hold
// their values when saves is built by make(). A test that reassigns downloads or placeOf must call
// make() again before the change has any effect.
struct Saving : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempFolder t { "tg-saves" };
    FakeDialogs dialogs;
    FileChooserSlot slot { dialogs.launcher() };
    RecordingSink sink;
    juce::File downloads = t.folder ("Downloads");
    juce::File desktop = t.folder ("Desktop");
    // The stalled-mount tests replace this with standInMounts before rebuilding saves.
    PlaceFinder placeOf = placeOfPath;
    std::unique_ptr<ExportSaves> saves = make();

    // downloads is captured by value, so only objects made after a reassignment see the new
    // folder. dialogStart instead reads desktop through this each time it is called.
    std::unique_ptr<ExportSaves> make (ExportSaves::Writer write = {})
    {
        ExportSaves::Places places;
        places.downloads = [folder = downloads] { return std::vector<juce::File> { folder }; };
        places.dialogStart = [this] { return desktop; };
        places.placeOf = placeOf;
        return std::make_unique<ExportSaves> (slot, sink, places, std::move (write));
    }

    /** Asks for a download and waits until it is answered or a dialog opens for it. */
    juce::String download (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        // Counts are taken before the call, so any new event or dialog counts as this request's
        // answer, whatever earlier steps left in the sink.
        const auto events = sink.events.size();
        const auto launched = dialogs.launched.size();
        saves->saveDownload (name, bytes);
        EXPECT_TRUE (pumpUntil ([&] { return sink.events.size() > events || dialogs.launched.size() > launched; }, answerLimitMs)) << name;
        // Empty when a dialog opened instead; the caller then answers that dialog through
        // saveThrough.
        return sink.events.size() > events ? lastSaved() : juce::String();
    }

    /** The last "tgSaved" as "ok|filename|path", and "|reason" when it gives one; empty when none came. */
    juce::String lastSaved() const
    {
        const auto* e = sink.last ("tgSaved");
        if (e == nullptr)
            return {};
        const auto names = propertyNames (e->payload);
        // StringArray equality compares element by element, so the names must come in exactly this
        // order, with "reason" as the only optional extra.
        EXPECT_TRUE (names == (juce::StringArray { "ok", "filename", "path" }) || names == (juce::StringArray { "ok", "filename", "path", "reason" }))
            << names.joinIntoString (",");
        // For example, a refused write with a reason gives "false|x.mid|/full/path/x.mid|reason",
        // and one without a reason stops after the path.
        return juce::String ((bool) e->payload["ok"] ? "true" : "false") + "|" + e->payload["filename"].toString() + "|"
               + e->payload["path"].toString() + (e->payload.hasProperty ("reason") ? "|" + e->payload["reason"].toString() : "");
    }

    /** Closes a dialog with `chosen` and waits for the save's answer, written on a worker. */
    juce::String saveThrough (std::size_t dialog, const juce::File& chosen)
    {
        const auto before = sink.events.size();
        // close reports false for a dialog that no longer exists, such as one that was replaced.
        EXPECT_TRUE (dialogs.close (dialog, { chosen }));
        EXPECT_TRUE (pumpUntil ([&] { return sink.events.size() > before; }, answerLimitMs)) << chosen.getFullPathName();
        return lastSaved();
    }

    // Generous: only reached when an answer never comes.
    static constexpr int answerLimitMs = 15000;
};
} // namespace

TEST_F (Saving, DownloadsLandInTheFolderUnderNamesThatOverwriteNothing)
{
    // The rows run in order against one shared folder, so each row sees the files left by the rows
    // before it. The third "remap.mid" becomes remap3.mid, and "take1.mid" gets "_2" because it
    // already ends in a digit. The empty name and ".." fall back to "remap" with the next free
    // numbers, 4 and 5. Illegal characters and separators are dropped, so "a:b?.mid" becomes
    // ab.mid and "../../escape.mid" stays inside Downloads.
    const struct { const char* name; const char* bytes; const char* written; } cases[] = {
        { "remap.mid", "first", "remap.mid" },
        { "remap.mid", "second", "remap2.mid" },
        { "remap.mid", "third", "remap3.mid" },
        { "a:b?.mid", "legal", "ab.mid" },
        { "take1.mid", "one", "take1.mid" },
        { "take1.mid", "two", "take1_2.mid" },
        { "", "nameless", "remap4.mid" },
        { "..", "dots", "remap5.mid" },
        { "../../escape.mid", "climber", "....escape.mid" },
        { "~notes.mid", "tilde", "~notes.mid" },
    };
    for (const auto& c : cases)
    {
        const auto target = fileInFolder (downloads, c.written);
        EXPECT_EQ (download (c.name, bytesOf (c.bytes)), "true|" + juce::String (c.written) + "|" + target.getFullPathName()) << c.name;
        EXPECT_EQ (target.loadFileAsString(), c.bytes) << c.name;
    }
    // Downloads exists throughout, so none of these saves needs a dialog.
    EXPECT_EQ (dialogs.launched.size(), 0u);
    // Later saves under the same name never touched the first file.
    EXPECT_EQ (downloads.getChildFile ("remap.mid").loadFileAsString(), "first");
    // The climbing name left nothing beside the Downloads folder.
    EXPECT_FALSE (t["escape.mid"].exists());
}

TEST_F (Saving, WithoutADownloadsFolderTheDialogAsksAndItsAnswerIsReported)
{
    downloads = t["no Downloads here"];
    // Rebuilt because make() captured the old downloads folder by value.
    saves = make();
    download ("remap.mid", bytesOf ("MThd"));
    EXPECT_TRUE (sink.events.empty()) << "nothing until the user answers";
    ASSERT_EQ (dialogs.launched.size(), 1u);
    const auto& request = dialogs.last().request;
    EXPECT_EQ (request.title, "Save remap.mid");
    // The dialog starts in the dialogStart folder and proposes the requested name.
    EXPECT_EQ (request.start, desktop.getChildFile ("remap.mid"));
    EXPECT_EQ (request.patterns, "*.mid");
    EXPECT_EQ (request.flags, Flags::saveMode | Flags::canSelectFiles | Flags::warnAboutOverwriting);

    const auto chosen = t.folder ("chosen").getChildFile ("mine.mid");
    // The answer carries the chosen file's name, not the name the page asked for.
    EXPECT_EQ (saveThrough (0, chosen), "true|mine.mid|" + chosen.getFullPathName());
    EXPECT_EQ (chosen.loadFileAsString(), "MThd");

    // A chosen place that cannot be written is reported, not kept quiet.
    download ("remap.mid", bytesOf ("MThd"));
    // The parent folder does not exist, so the write fails. The path is still reported, with no
    // reason field.
    const auto unwritable = t["missing folder"].getChildFile ("x.mid");
    EXPECT_EQ (saveThrough (1, unwritable), "false|x.mid|" + unwritable.getFullPathName());

    // Cancelled: nothing is written and nothing is said.
    const auto before = sink.events.size();
    download ("remap.mid", bytesOf ("MThd"));
    // Closing with no files is how a cancel arrives.
    ASSERT_TRUE (dialogs.close (2, {}));
    // Leaves room for any stray event to show up before the count is checked.
    pumpFor (50);
    EXPECT_EQ (sink.events.size(), before);
}

TEST_F (Saving, TheGrooveDialogProposesTheExportAndWritesTheCopyTakenWhenItOpened)
{
    // The dialog proposes "groove.mid" for an empty or "." name and drops illegal characters, so
    // "kit:1.agr" proposes kit1.agr with the pattern "*.agr". A name without a dot, such as
    // "render", gives the pattern "*render".
    const struct { const char* filename; const char* proposed; const char* pattern; } cases[] = {
        { "loop-groove.mid", "loop-groove.mid", "*.mid" },
        { "", "groove.mid", "*.mid" },
        { ".", "groove.mid", "*.mid" },
        { "kit:1.agr", "kit1.agr", "*.agr" },
        { "render", "render", "*render" },
    };
    for (const auto& c : cases)
    {
        const auto index = dialogs.launched.size();
        // Each saveGroove opens a new save dialog that replaces the one before it, so only the
        // last one launched stays open.
        saves->saveGroove ({ c.filename, base64Of ("MThd bytes") });
        ASSERT_EQ (dialogs.launched.size(), index + 1) << c.filename;
        const auto& request = dialogs.launched.back().request;
        EXPECT_EQ (request.title, "Save groove") << c.filename;
        EXPECT_EQ (request.start, desktop.getChildFile (c.proposed)) << c.filename;
        EXPECT_EQ (request.patterns, c.pattern) << c.filename;
        EXPECT_EQ (request.flags, Flags::saveMode | Flags::canSelectFiles | Flags::warnAboutOverwriting) << c.filename;
    }

    // The last dialog is the open one; what it writes was fixed when it opened.
    const auto target = t["saved.mid"];
    EXPECT_EQ (saveThrough (dialogs.launched.size() - 1, target), "true|saved.mid|" + target.getFullPathName());
    EXPECT_EQ (target.loadFileAsString(), "MThd bytes");
    // Dialog 0 was replaced and destroyed, so closing it fails and its bytes are never written.
    EXPECT_FALSE (dialogs.close (0, { t["old.mid"] })) << "a replaced dialog never answers";
    EXPECT_FALSE (t["old.mid"].exists());
}

TEST_F (Saving, ABadExportIsAnsweredAtOnceWithoutADialogAndNoExportDoesNothing)
{
    // Each of these is answered at once with ok false, the proposed name and an empty path. The
    // middle row's length is not a multiple of four, and the last row decodes to nothing.
    const struct { const char* what; juce::String base64; } cases[] = {
        { "not base64", "@@@@" },
        { "cut mid-group", "TVRo" "ZA" },
        { "no bytes once decoded", "====" },
    };
    for (const auto& c : cases)
    {
        // Cleared so that lastSaved sees only this row's answer.
        sink.events.clear();
        saves->saveGroove ({ "groove.mid", c.base64 });
        EXPECT_EQ (lastSaved(), "false|groove.mid|") << c.what;
    }
    EXPECT_TRUE (dialogs.launched.empty());

    sink.events.clear();
    // No base64 at all is ignored: no event, no dialog.
    saves->saveGroove ({ "groove.mid", {} });
    EXPECT_TRUE (sink.events.empty());
    EXPECT_TRUE (dialogs.launched.empty());
}

TEST_F (Saving, NoSaveWritesAnEmptyFileOverTheUsers)
{
    const auto users = downloads.getChildFile ("remap.mid");
    ASSERT_TRUE (users.replaceWithText ("the user's"));
    // An empty block is refused before any name is chosen, so the user's file keeps its text and
    // no numbered sibling appears.
    saves->saveDownload ("remap.mid", {});
    EXPECT_EQ (lastSaved(), "false|remap.mid|");
    EXPECT_EQ (users.loadFileAsString(), "the user's");
    EXPECT_FALSE (downloads.getChildFile ("remap2.mid").exists());
}

TEST_F (Saving, ClosingTheEditorWithADialogOpenWritesAndSendsNothing)
{
    downloads = t["none"];
    saves = make();
    download ("remap.mid", bytesOf ("MThd"));
    saves->saveGroove ({ "groove.mid", base64Of ("MThd") });
    // The groove dialog replaced the download's dialog, but both count as launched.
    ASSERT_EQ (dialogs.launched.size(), 2u);
    // Copied so that the dialog's callback can still be invoked after ExportSaves is gone.
    auto onClose = dialogs.last().onClose;
    saves.reset();
    // Even a dialog whose answer were still on its way finds nobody to write for.
    onClose ({ t["late.mid"] });
    pumpFor (50);
    EXPECT_FALSE (t["late.mid"].exists());
    EXPECT_TRUE (sink.events.empty());
}

TEST_F (Saving, AReadOnlyFileIsRefusedWithItsNameAndLeftAsItWas)
{
    const auto users = desktop.getChildFile ("groove.mid");
    ASSERT_TRUE (users.replaceWithText ("the user's"));
    // Mode 0444 removes every write bit, which ExportSaves must report as bridge::saveReadOnly.
    ASSERT_EQ (::chmod (users.getFullPathName().toRawUTF8(), 0444), 0);

    saves->saveGroove ({ "groove.mid", base64Of ("MThd new") });
    EXPECT_EQ (saveThrough (0, users), "false|groove.mid|" + users.getFullPathName() + "|" + bridge::saveReadOnly);
    EXPECT_EQ (users.loadFileAsString(), "the user's");
    // A single entry on the Desktop shows that no temporary or numbered file was left beside the
    // original.
    EXPECT_EQ (desktop.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing beside it either";
}

TEST_F (Saving, AChosenFileIsWrittenOffTheMessageThreadAndAnsweredWhenDone)
{
    // Stands in for a save over a file of gigabytes: it ends only when the test lets it. What
    // it shares with the test outlives the test, should the test end before it does.
    struct Gate
    {
        std::atomic<bool> writing { false }, release { false }, onMessageThread { false };
    };
    // Shared with the writer's lambda, which runs on a worker and may outlive this test frame.
    const auto gate = std::make_shared<Gate>();
    // Releases the writer on any exit, including a failed ASSERT, so the worker does not sit out
    // the full limit.
    const auto letGo = juce::ScopeGuard { [gate] { gate->release = true; } };
    saves = make ([gate] (const juce::File& f, const juce::MemoryBlock& bytes)
    {
        // Records which thread ran the write, checked below.
        gate->onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        gate->writing = true;
        // Polls in 2 ms steps until released or until about answerLimitMs has passed.
        for (int waited = 0; ! gate->release && waited < answerLimitMs; waited += 2)
            juce::Thread::sleep (2);
        return replaceFileWith (f, bytes);
    });
    // References into the shared Gate, valid for as long as gate lives in this frame.
    auto& writing = gate->writing;
    auto& release = gate->release;
    auto& onMessageThread = gate->onMessageThread;

    const auto target = desktop.getChildFile ("big.wav");
    saves->saveGroove ({ "big.wav", base64Of ("RIFF") });
    ASSERT_TRUE (dialogs.close (0, { target }));
    // Pumps the loop until the worker has entered the writer.
    ASSERT_TRUE (pumpUntil ([&] { return writing.load(); }, answerLimitMs));
    EXPECT_FALSE (onMessageThread);
    EXPECT_FALSE (release) << "the dialog's answer came back before the write ended";
    EXPECT_TRUE (sink.events.empty()) << "no answer before the file is written";

    release = true;
    ASSERT_TRUE (pumpUntil ([&] { return ! sink.events.empty(); }, answerLimitMs));
    EXPECT_EQ (lastSaved(), "true|big.wav|" + target.getFullPathName());
    EXPECT_EQ (target.loadFileAsString(), "RIFF");

    // The editor closes while a save is under way: the file is still written whole, and no
    // answer goes to a page that is gone.
    writing = false;
    release = false;
    sink.events.clear();
    const auto later = desktop.getChildFile ("later.wav");
    saves->saveGroove ({ "later.wav", base64Of ("RIFF later") });
    ASSERT_TRUE (dialogs.close (1, { later }));
    ASSERT_TRUE (pumpUntil ([&] { return writing.load(); }, answerLimitMs));
    // Destroys ExportSaves while the worker is still blocked inside the writer.
    saves.reset();
    release = true;
    EXPECT_TRUE (pumpUntil ([&] { return later.loadFileAsString() == "RIFF later"; }, answerLimitMs));
    pumpFor (50);
    EXPECT_TRUE (sink.events.empty());
}

// Both names point at one inode, so only a write into that inode reaches the second name. A new
// file renamed over the first name would leave the second name on the old text.
TEST_F (Saving, ASaveOverAFileWithTwoNamesReachesBoth)
{
    const auto users = desktop.getChildFile ("groove.mid");
    ASSERT_TRUE (users.replaceWithText ("the user's"));
    const auto second = t["second name.mid"];
    ASSERT_EQ (::link (users.getFullPathName().toRawUTF8(), second.getFullPathName().toRawUTF8()), 0);

    saves->saveGroove ({ "groove.mid", base64Of ("MThd new") });
    EXPECT_EQ (saveThrough (0, users), "true|groove.mid|" + users.getFullPathName());
    EXPECT_EQ (second.loadFileAsString(), "MThd new");
}

namespace
{
/** Writes that wait while their file is in `share`, as writes into a mount that stopped
    answering do, until the test lets them go. Shared with the writes, which may outlive the
    test should it end before them. */
struct StalledShare
{
    // Shared through a shared_ptr, and writer() takes that pointer so each lambda keeps the object
    // alive.
    explicit StalledShare (const juce::File& f) : folder (f) {}

    ExportSaves::Writer writer (const std::shared_ptr<StalledShare>& self)
    {
        return [self] (const juce::File& f, const juce::MemoryBlock& bytes)
        {
            // Only files under folder stall; writes anywhere else go through at once.
            if (f.isAChildOf (self->folder))
            {
                // Counts the writes that have entered the wait, so tests can tell a started write
                // from one still queued.
                ++self->hanging;
                // Waits in 2 ms steps until release is set or about 15 s have passed.
                for (int waited = 0; ! self->release && waited < 15000; waited += 2)
                    juce::Thread::sleep (2);
            }
            return replaceFileWith (f, bytes);
        };
    }

    const juce::File folder;
    std::atomic<int> hanging { 0 };
    std::atomic<bool> release { false };
};

/** A flag of the file's attributes set while this lives, where this user may set it. */
struct FileAttribute
{
    // isSet records whether the flag was actually applied, so the destructor clears only a flag
    // this object set.
    FileAttribute (const juce::File& f, int flag) : path (f.getFullPathName().toStdString()), flag (flag) { isSet = change (true); }
    ~FileAttribute()
    {
        if (isSet)
            change (false);
    }
    bool change (bool on)
    {
        // A read-only descriptor is enough for both ioctls; a failed open leaves the flags
        // untouched.
        const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        // Reads the current flags first so that only the one bit changes. SETFLAGS is skipped when
        // GETFLAGS failed, and the descriptor is closed either way.
        bool ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | flag) : (flags & ~flag);
        ok = ok && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close (fd);
        return ok;
    }
    std::string path;
    int flag;
    bool isSet = false;
};
} // namespace

TEST_F (Saving, ASaveStuckOnAStalledMountHoldsUpNoSaveElsewhereAndLandsWhenItAnswers)
{
    const auto share = std::make_shared<StalledShare> (t.folder ("Share"));
    const auto letGo = juce::ScopeGuard { [share] { share->release = true; } };
    // Makes ExportSaves treat Share as a separate file system, so its writes queue apart from the
    // Desktop's.
    placeOf = standInMounts ({ share->folder });
    saves = make (share->writer (share));

    const auto first = share->folder.getChildFile ("first.mid"), third = share->folder.getChildFile ("third.mid");
    const auto second = desktop.getChildFile ("second.mid");
    saves->saveGroove ({ "first.mid", base64Of ("MThd first") });
    ASSERT_TRUE (dialogs.close (0, { first }));
    // The first write is now stuck inside the writer.
    ASSERT_TRUE (pumpUntil ([&] { return share->hanging.load() == 1; }, answerLimitMs));

    saves->saveGroove ({ "second.mid", base64Of ("MThd second") });
    EXPECT_EQ (saveThrough (1, second), "true|second.mid|" + second.getFullPathName()) << "answered while the first hangs";
    EXPECT_EQ (second.loadFileAsString(), "MThd second");

    // A later save onto the stalled mount waits for it, behind the first.
    saves->saveGroove ({ "third.mid", base64Of ("MThd third") });
    ASSERT_TRUE (dialogs.close (2, { third }));
    pumpFor (50);
    // The third write waits behind the first without entering the writer, so hanging stays at 1.
    EXPECT_EQ (share->hanging.load(), 1);
    // Only the second save's answer has arrived so far.
    EXPECT_EQ (sink.events.size(), 1u);

    share->release = true; // the mount answers again
    ASSERT_TRUE (pumpUntil ([&] { return sink.events.size() == 3; }, answerLimitMs));
    // Answers arrive as second, first, third, so index 1 holds the first save.
    EXPECT_EQ (juce::String (sink.events[1].payload["filename"].toString()), "first.mid") << "in the order chosen";
    EXPECT_EQ (lastSaved(), "true|third.mid|" + third.getFullPathName());
    EXPECT_EQ (first.loadFileAsString(), "MThd first");
    EXPECT_EQ (third.loadFileAsString(), "MThd third");
}

TEST_F (Saving, SavesPendingWhenTheEditorClosesLandWhenTheirFileSystemAnswers)
{
    const auto share = std::make_shared<StalledShare> (t.folder ("Share"));
    const auto letGo = juce::ScopeGuard { [share] { share->release = true; } };
    placeOf = standInMounts ({ share->folder });
    saves = make (share->writer (share));

    const juce::File chosen[] = { share->folder.getChildFile ("first.mid"), share->folder.getChildFile ("second.mid"),
                                  desktop.getChildFile ("local.mid") };
    for (std::size_t i = 0; i < 3; ++i)
    {
        saves->saveGroove ({ chosen[i].getFileName(), base64Of ("MThd") });
        ASSERT_TRUE (dialogs.close (i, { chosen[i] }));
    }
    // The first share write hangs, the second waits behind it, and the local one is free to
    // finish.
    ASSERT_TRUE (pumpUntil ([&] { return share->hanging.load() == 1; }, answerLimitMs));

    const auto closing = juce::Time::getMillisecondCounterHiRes();
    saves.reset();
    // Destruction must not wait on the stuck write.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closing, 1000.0) << "closing waits a moment at most";
    EXPECT_TRUE (pumpUntil ([&] { return chosen[2].existsAsFile(); }, answerLimitMs)) << "the local save lands meanwhile";
    // Still queued behind the stuck write.
    EXPECT_FALSE (chosen[1].exists());

    share->release = true;
    EXPECT_TRUE (pumpUntil ([&] { return chosen[0].loadFileAsString() == "MThd" && chosen[1].loadFileAsString() == "MThd"; }, answerLimitMs))
        << "both saves onto the mount land, the one that waited behind the stuck one too";
    pumpFor (50);
    // The writes finished after ExportSaves was destroyed, so no answer was sent.
    EXPECT_TRUE (sink.events.empty()) << "no page is left to tell";
}

TEST_F (Saving, ADownloadWhoseFolderStallsLeavesTheMessageThreadInItsRhythm)
{
    struct Stall
    {
        std::atomic<bool> looking { false }, looked { false }, release { false };
    };
    // Shared because the downloads lookup runs on another thread and may outlive this frame.
    const auto stall = std::make_shared<Stall>();
    const auto letGo = juce::ScopeGuard { [stall] { stall->release = true; } };
    ExportSaves::Places places;
    // Stands in for a folder lookup that blocks; it runs on another thread, since the message loop
    // keeps pumping while it waits.
    places.downloads = [stall, folder = downloads]
    {
        stall->looking = true;
        for (int waited = 0; ! stall->release && waited < 15000; waited += 2)
            juce::Thread::sleep (2); // the folder's mount does not answer
        stall->looked = true;
        return std::vector<juce::File> { folder };
    };
    places.dialogStart = [this] { return desktop; };
    // Built without a writer or a place finder; only the downloads lookup is under test.
    saves = std::make_unique<ExportSaves> (slot, sink, places);

    // Stands in for the status timer, which must keep ticking while the folder is looked at.
    struct Ticker : juce::Timer
    {
        std::atomic<int> ticks { 0 };
        void timerCallback() override { ++ticks; }
    } ticker;
    ticker.startTimer (20);
    const int ticksBefore = ticker.ticks;
    saves->saveDownload ("remap.mid", bytesOf ("MThd"));
    // Five 20 ms ticks while the lookup still blocks show the message thread kept running.
    ASSERT_TRUE (pumpUntil ([&] { return stall->looking.load() && ticker.ticks >= ticksBefore + 5; }, answerLimitMs));
    EXPECT_FALSE (stall->looked) << "the timer ticked while the folder was being looked at";
    EXPECT_TRUE (sink.events.empty());

    stall->release = true;
    ASSERT_TRUE (pumpUntil ([&] { return ! sink.events.empty(); }, answerLimitMs));
    EXPECT_EQ (lastSaved(), "true|remap.mid|" + downloads.getChildFile ("remap.mid").getFullPathName());
    ticker.stopTimer();
}

TEST_F (Saving, ADownloadIntoARealMountThatStopsAnsweringHoldsUpNeitherTheMessageThreadNorASaveElsewhere)
{
    // Downloads straight on the mount, and a Downloads folder that is a link to it.
    for (const bool throughALink : { false, true })
    {
        // Each iteration gets its own mount, watchdog and ExportSaves.
        SCOPED_TRACE (throughALink ? "through a link" : "directly");
        UnansweringMount mount (t["Network share"]);
        if (! mount.mounted())
            GTEST_SKIP() << "this user may not mount a file system";
        // Should the download look into the mount on this thread, the mount answers after a
        // while, so that the test fails instead of hanging.
        std::atomic<bool> done { false }, gaveUp { false };
        // After 5 s without done, the watchdog makes the mount answer and records that it had to.
        std::thread watchdog ([&]
        {
            for (int waited = 0; ! done && waited < 5000; waited += 5)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            gaveUp = ! done;
            mount.answerAgain();
        });
        // Declared after the thread, so it runs first when the iteration ends and joins the
        // watchdog before the flags and the mount it uses are destroyed.
        const auto stopWatching = juce::ScopeGuard { [&] { done = true; watchdog.join(); } };
        // The link variant reaches the same mount through a symbolic link named Downloads link.
        downloads = throughALink ? t.link ("Downloads link", mount.folder.getFullPathName()) : mount.folder;
        saves = make();
        sink.events.clear();
        const auto dialogsBefore = dialogs.launched.size();

        const auto asking = juce::Time::getMillisecondCounterHiRes();
        saves->saveDownload ("remap.mid", bytesOf ("MThd"));
        // saveDownload returns within a second even though its folder sits on the unanswering
        // mount.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - asking, 1000.0) << "the message thread never looks into the mount";
        ASSERT_TRUE (mount.awaitCall()) << "the download waits in the mount";

        const auto groove = desktop.getChildFile ("groove.mid");
        saves->saveGroove ({ "groove.mid", base64Of ("MThd groove") });
        ASSERT_EQ (dialogs.launched.size(), dialogsBefore + 1);
        EXPECT_EQ (dialogs.last().request.title, "Save groove");
        EXPECT_EQ (saveThrough (dialogsBefore, groove), "true|groove.mid|" + groove.getFullPathName());
        EXPECT_FALSE (gaveUp) << "saved while the download still hangs";

        // Gone for good: the download cannot land there, and asks where instead.
        mount.answerAgain();
        // Once the mount answers again, the download falls back to a save dialog.
        ASSERT_TRUE (pumpUntil ([&] { return dialogs.launched.size() == dialogsBefore + 2; }, answerLimitMs));
        EXPECT_EQ (dialogs.last().request.title, "Save remap.mid");
        // Cancels that dialog so nothing is written.
        ASSERT_TRUE (dialogs.close (dialogsBefore + 1, {}));
        saves.reset();
        // Removes the link so the next iteration starts clean.
        if (throughALink)
            downloads.deleteFile();
    }
}

TEST_F (Saving, AnAppendOnlyFileIsRefusedWithItsReasonAndLeftAsItWas)
{
    const auto users = desktop.getChildFile ("groove.mid");
    ASSERT_TRUE (users.replaceWithText ("the user's"));
    // FS_APPEND_FL lets data be appended but forbids rewriting or truncating the file.
    const FileAttribute appendOnly (users, FS_APPEND_FL);
    if (! appendOnly.isSet)
        GTEST_SKIP() << "this user or file system cannot make a file append-only";

    saves->saveGroove ({ "groove.mid", base64Of ("MThd new") });
    // The refusal names its cause with bridge::saveAppendOnly.
    EXPECT_EQ (saveThrough (0, users), "false|groove.mid|" + users.getFullPathName() + "|" + bridge::saveAppendOnly);
    EXPECT_EQ (users.loadFileAsString(), "the user's");
    EXPECT_EQ (desktop.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing beside it either";
}
