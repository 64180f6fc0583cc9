/*
 * Exercises tg::DroppedFiles, which turns dropped paths into a listing of entries (name, type,
 * size, folders with children) with an address for each file under a root, and later answers
 * requests for those addresses with the file's bytes. Data goes from walkDroppedPaths or
 * hand-built items through take (or the asynchronous offer) to serve, whose reply arrives on
 * another thread and is collected by Answer while the test pumps the message loop. The fixture's
 * DroppedFiles is shared by all calls within a test, so earlier offers stay until fetched, cleared
 * or pushed out. Later tests inject an opener or a real hung mount.
 */
#include <gtest/gtest.h>
#include "support/MessageLoop.h"
#include "support/StalledMounts.h"
#include "editor/web/DroppedFiles.h"

#include <atomic>

#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Passed as the root to take and offer; pathOf strips the same scheme and host without the
// trailing slash, so the paths it returns keep their leading slash.
constexpr const char* root = "juce://juce.backend/";

/** What one reply received, and on which thread. */
struct Answer
{
    // Guards the three fields below, which the reply writes from a reading thread while wait polls
    // them from the test thread.
    std::mutex lock;
    bool arrived = false;
    // Starts true, so a test that expects it false passes only once a reply really came from
    // another thread.
    bool onMessageThread = true;
    std::optional<tg::WebResource> resource;

    tg::WebResourceReply reply()
    {
        // Captures a raw this, so the Answer must outlive the reply; StalledDrop wraps the reply
        // to keep a shared Answer alive.
        return [this] (std::optional<tg::WebResource> r)
        {
            std::lock_guard<std::mutex> g (lock);
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            resource = std::move (r);
            arrived = true;
        };
    }

    bool wait()
    {
        // Pumps the message loop for up to 5000 ms until the reply arrives; false means it never
        // came.
        return tg::test::pumpUntil ([this] { std::lock_guard<std::mutex> g (lock); return arrived; }, 5000);
    }

    std::string text()
    {
        // Reads resource without the lock, so call it after wait has seen the reply; a refused
        // fetch gives an empty string, the same as an empty file.
        return resource.has_value() ? std::string (reinterpret_cast<const char*> (resource->data.data()), resource->data.size()) : std::string();
    }
};

juce::String pathOf (const juce::var& entry)
{
    return entry["url"].toString().fromFirstOccurrenceOf ("juce://juce.backend", false, false);
}

/** A file of the listing under another name, served from `file` when its size is `size`. */
tg::DroppedItem fakeFile (const juce::String& name, juce::int64 size, const juce::File& file = {})
{
    // Builds an item by hand instead of walking the disk, so a test can claim any name and size
    // for a real file.
    tg::DroppedItem item;
    item.name = name;
    item.size = size;
    item.file = tg::bytesOf (file.getFullPathName());
    struct stat st {};
    // lstat, not stat, so a link is identified as itself; when it fails, e.g. no file named,
    // device and inode keep their defaults.
    if (::lstat (item.file.c_str(), &st) == 0)
    {
        item.device = (std::uint64_t) st.st_dev;
        item.inode = (std::uint64_t) st.st_ino;
    }
    return item;
}

class DroppedFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Replies and offer callbacks are dispatched through a message loop, so the test thread
        // takes that role before anything is offered.
        tg::test::becomeMessageThread();
        folder.createDirectory();
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }

    juce::var offerNow (const juce::StringArray& paths)
    {
        std::vector<tg::PathBytes> bytes;
        for (const auto& p : paths)
            bytes.push_back (tg::bytesOf (p));
        // Walks the paths synchronously on the test thread, unlike offer, then registers the
        // result under root and returns the listing.
        return dropped.take (tg::walkDroppedPaths (bytes), root);
    }

    /** Serves `path` and waits for the answer; empty when refused. */
    std::optional<std::string> fetch (const juce::String& path) { return fetchFrom (dropped, path); }

    static std::optional<std::string> fetchFrom (tg::DroppedFiles& from, const juce::String& path)
    {
        Answer a;
        // Any of these counts as refused: serve not claiming the path, no reply within 5 s, or a
        // reply with no resource.
        if (! from.serve (path, a.reply()) || ! a.wait() || ! a.resource.has_value())
            return std::nullopt;
        return a.text();
    }

    // createTempFile only picks a fresh name; SetUp creates it as a folder and TearDown removes it
    // with everything in it.
    const juce::File folder = juce::File::createTempFile ("dropped");
    tg::DroppedFiles dropped;
};
} // namespace

TEST_F (DroppedFilesTest, AFileIsReadOffTheMessageThreadAndCanBeFetchedOnce)
{
    const auto file = write ("my loop #1.wav", "RIFF-bytes");
    const auto entries = offerNow ({ file.getFullPathName() });
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (entries[0]["name"].toString(), "my loop #1.wav");
    EXPECT_EQ (entries[0]["type"].toString(), "audio/wav");
    // Ten characters of text, so size 10.
    EXPECT_EQ ((int) entries[0]["size"], 10);
    // lastModified is in milliseconds and is compared only to the whole second.
    EXPECT_EQ ((juce::int64) entries[0]["lastModified"] / 1000, file.getLastModificationTime().toMilliseconds() / 1000);
    const auto path = pathOf (entries[0]);
    EXPECT_TRUE (path.startsWith (tg::DroppedFiles::folder)) << path;
    EXPECT_FALSE (path.containsAnyOf (" #")) << "the name is escaped in the address";

    Answer first, second;
    // true means serve claimed the path; the bytes come later through the reply.
    ASSERT_TRUE (dropped.serve (path, first.reply()));
    ASSERT_TRUE (first.wait());
    EXPECT_FALSE (first.onMessageThread);
    EXPECT_EQ (first.text(), "RIFF-bytes");
    EXPECT_EQ (first.resource->mimeType, "audio/wav");

    // The second serve still claims the path but answers empty, because the first fetch took the
    // file off offer.
    ASSERT_TRUE (dropped.serve (path, second.reply()));
    ASSERT_TRUE (second.wait());
    EXPECT_FALSE (second.resource.has_value()) << "a dropped file is served once";
}

TEST_F (DroppedFilesTest, AFolderArrivesAsATreeWhoseFilesEachHaveTheirOwnAddress)
{
    write ("Pack/Fills/b.MID", "bb");
    write ("Pack/a.mid", "a");
    const auto entries = offerNow ({ folder.getChildFile ("Pack").getFullPathName() });
    ASSERT_EQ (entries.size(), 1);
    const auto pack = entries[0];
    EXPECT_EQ (pack["name"].toString(), "Pack");
    // Folders carry folder and children but no url; only the two files count toward numOnOffer.
    EXPECT_TRUE ((bool) pack["folder"]);
    EXPECT_FALSE (pack.hasProperty ("url"));
    ASSERT_EQ (pack["children"].size(), 2);
    EXPECT_EQ (pack["children"][0]["name"].toString(), "a.mid");
    const auto fills = pack["children"][1];
    EXPECT_TRUE ((bool) fills["folder"]);
    ASSERT_EQ (fills["children"].size(), 1);
    EXPECT_EQ (fills["children"][0]["type"].toString(), "audio/midi") << "the type follows the extension in any letter case";
    EXPECT_EQ (dropped.numOnOffer(), 2u);

    EXPECT_EQ (fetch (pathOf (fills["children"][0])), "bb");
    EXPECT_EQ (fetch (pathOf (pack["children"][0])), "a");
    EXPECT_NE (pathOf (pack["children"][0]).upToLastOccurrenceOf ("/", false, false),
               pathOf (fills["children"][0]).upToLastOccurrenceOf ("/", false, false)) << "no address gives away another";
}

TEST_F (DroppedFilesTest, NamesThatAreNotUtf8AreOfferedReadablyAndTheirBytesServed)
{
    // A pack from an archive made elsewhere: Latin-1 names, one folder of them, and a name
    // whose bytes once made the type lookup copy a negative size.
    const auto pack = tg::bytesOf (folder.getChildFile ("Pack").getFullPathName());
    ::mkdir (pack.c_str(), 0755);
    ::mkdir ((pack + "/Fr\xe9res").c_str(), 0755);
    // Writes through raw open with O_EXCL so the name's bytes reach the file system exactly as
    // written, with no juce::String conversion.
    const auto put = [] (const std::string& path, const char* text)
    {
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE (fd, 0) << path;
        ASSERT_EQ (::write (fd, text, std::strlen (text)), (ssize_t) std::strlen (text));
        ::close (fd);
    };
    put (pack + "/Caf\xe9 kick.wav", "kick");
    put (pack + "/Fr\xe9res/snare\x80.aif", "snare");
    put (pack + "/kick.\xafwav", "odd");

    // The desktop hands the drop over as bytes in the framework's text, unchecked.
    const auto entries = offerNow ({ juce::String::fromUTF8 (pack.data(), (int) pack.size()),
                                     juce::String::fromUTF8 ((pack + "/Caf\xe9 kick.wav").c_str()) });
    // One entry for the folder and one for the file named on its own, even though the file also
    // lies inside the folder.
    ASSERT_EQ (entries.size(), 2);
    const auto& children = entries[0]["children"];
    ASSERT_EQ (children.size(), 3);
    EXPECT_EQ (children[0]["name"].toString(), juce::String::fromUTF8 ("Caf\u00e9 kick.wav"));
    EXPECT_EQ (children[0]["type"].toString(), "audio/wav");
    EXPECT_EQ (children[1]["name"].toString(), juce::String::fromUTF8 ("Fr\u00e9res"));
    EXPECT_EQ (children[1]["children"][0]["name"].toString(), juce::String::fromUTF8 ("snare\u20ac.aif"));
    EXPECT_EQ (children[2]["name"].toString(), juce::String::fromUTF8 ("kick.\u00afwav"));
    EXPECT_EQ (children[2]["type"].toString(), "") << "no known extension";
    EXPECT_EQ (entries[1]["name"].toString(), juce::String::fromUTF8 ("Caf\u00e9 kick.wav"));

    // Each file is read through the bytes it was found under, not through the readable name shown
    // to the page.
    EXPECT_EQ (fetch (pathOf (children[0])), "kick");
    EXPECT_EQ (fetch (pathOf (children[1]["children"][0])), "snare");
    EXPECT_EQ (fetch (pathOf (children[2])), "odd");
    EXPECT_EQ (fetch (pathOf (entries[1])), "kick");
}

TEST_F (DroppedFilesTest, EveryDroppedFileIsListedButOnlyThoseWithinTheLimitsCanBeRead)
{
    const auto small = write ("notes.txt", "hi");
    const auto unknownKind = write ("sample.xyz", "?");
    auto huge = folder.getChildFile ("huge.wav");
    ASSERT_TRUE (huge.create());
    // One byte over largestFileBytes, so the file is listed with its size but gets no url.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), tg::DroppedFiles::largestFileBytes + 1), 0); // sparse: costs no disk

    const auto entries = offerNow ({ huge.getFullPathName(), small.getFullPathName(), unknownKind.getFullPathName() });
    ASSERT_EQ (entries.size(), 3);
    EXPECT_EQ ((juce::int64) entries[0]["size"], tg::DroppedFiles::largestFileBytes + 1) << "the page can say why it refuses the file";
    EXPECT_FALSE (entries[0].hasProperty ("url"));
    EXPECT_EQ (entries[1]["type"].toString(), "text/plain");
    EXPECT_EQ (entries[2]["type"].toString(), "");
    // Only notes.txt and sample.xyz get addresses: an unknown type still gets a url, the oversized
    // file does not.
    EXPECT_EQ (dropped.numOnOffer(), 2u);

    // Far more files than one drop once took.
    juce::StringArray many;
    for (int i = 0; i < 40; ++i)
        many.add (write ("many/" + juce::String (i) + ".mid", "m").getFullPathName());
    // All 40 files are listed.
    EXPECT_EQ (offerNow (many).size(), 40);
}

TEST_F (DroppedFilesTest, ADropGivesThePageAtMostItsByteBudget)
{
    // Files of up to ten bytes, 45 bytes a drop: four whole files and half of another.
    tg::DroppedFiles budgeted ({ 10, 45 });
    const auto ten = write ("ten.mid", "0123456789");
    const auto five = write ("five.mid", "01234");
    // Four items claim 10 bytes each and are served from ten.mid, using 40 of the 45-byte budget.
    std::vector<tg::DroppedItem> items (4, fakeFile ("big.mid", 10, ten));
    items.push_back (fakeFile ("one too many.mid", 10, ten));
    items.push_back (fakeFile ("the rest.mid", 5, five));
    const auto entries = budgeted.take (items, root);
    ASSERT_EQ (entries.size(), 6);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (fetchFrom (budgeted, pathOf (entries[i])), "0123456789") << i;
    ASSERT_TRUE (entries[4].hasProperty ("url"));
    // A fifth 10-byte file would bring the drop to 50 bytes, over 45, so it is offered with a url
    // yet refused when fetched.
    EXPECT_FALSE (fetchFrom (budgeted, pathOf (entries[4])).has_value()) << "would pass the budget";
    // 40 + 5 = 45 equals the budget, so the 5-byte file is still served.
    EXPECT_EQ (fetchFrom (budgeted, pathOf (entries[5])), "01234") << "a smaller file still fits, to the last byte";

    // A later drop has a budget of its own.
    const auto later = budgeted.take ({ fakeFile ("5.mid", 10, ten) }, root);
    // This take counts its own 45 bytes, so a 10-byte file is served although the earlier drop's
    // budget is spent.
    EXPECT_EQ (fetchFrom (budgeted, pathOf (later[0])), "0123456789");
}

TEST_F (DroppedFilesTest, OnlyTheDroppedFileIsServedAndNeverMoreThanTheLengthOffered)
{
    const auto secret = write ("secret/kick.wav", "a secret far longer than the kick");
    // The path as std::string for the POSIX calls.
    const auto raw = [] (const juce::File& f) { return f.getFullPathName().toStdString(); };
    const auto relink = [&] (const juce::File& at, const juce::File& to)
    {
        // Moves the original aside to name.gone, so a link takes its place while the real file
        // still exists.
        ASSERT_EQ (::rename (raw (at).c_str(), (at.getFullPathName() + ".gone").toRawUTF8()), 0);
        ASSERT_EQ (::symlink (raw (to).c_str(), raw (at).c_str()), 0);
    };
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& pack)> change;
        std::optional<std::string> served;
    };
    // Every case but the first changes something recorded at offer time: the file's identity, its
    // length, a folder on its path, or its kind. Serving must then refuse.
    const Case cases[] = {
        { "left as it was", [] (const juce::File&) {}, "kick" },
        { "the file swapped for a link to a longer one", [&] (const juce::File& p) { relink (p.getChildFile ("kick.wav"), secret); }, std::nullopt },
        { "its folder swapped for a link to a folder with a file of that name and length",
          [&] (const juce::File& p)
          {
              const auto decoy = p.getSiblingFile ("Decoy");
              decoy.createDirectory();
              decoy.getChildFile ("kick.wav").replaceWithText ("KICK");
              relink (p, decoy);
          }, std::nullopt },
        { "its folder swapped for a link to where it went", [&] (const juce::File& p) { relink (p, p.getSiblingFile ("Pack.gone")); }, std::nullopt },
        { "a folder higher up swapped for a link to one that holds the same names",
          [&] (const juce::File& p)
          {
              const auto decoy = p.getParentDirectory().getSiblingFile ("decoy");
              decoy.getChildFile ("Pack").createDirectory();
              decoy.getChildFile ("Pack/kick.wav").replaceWithText ("KICK");
              relink (p.getParentDirectory(), decoy);
          }, std::nullopt },
        { "grown", [] (const juce::File& p) { p.getChildFile ("kick.wav").appendText (" and then some"); }, std::nullopt },
        { "cut short", [&] (const juce::File& p) { ASSERT_EQ (::truncate (raw (p.getChildFile ("kick.wav")).c_str(), 2), 0); }, std::nullopt },
        { "replaced by another file of its length",
          [&] (const juce::File& p)
          {
              const auto other = p.getChildFile ("other.wav");
              other.replaceWithText ("KICK");
              ASSERT_EQ (::rename (raw (other).c_str(), raw (p.getChildFile ("kick.wav")).c_str()), 0);
          }, std::nullopt },
        { "swapped for a pipe", [&] (const juce::File& p)
          {
              const auto kick = p.getChildFile ("kick.wav");
              ASSERT_TRUE (kick.deleteFile());
              ASSERT_EQ (::mkfifo (raw (kick).c_str(), 0644), 0);
          }, std::nullopt },
    };
    int number = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own case N/Pack folder, so links and decoys from earlier cases are
        // not in the way.
        const auto pack = write ("case " + juce::String (++number) + "/Pack/kick.wav", "kick").getParentDirectory();
        // The folder, and the file itself.
        const auto entries = offerNow ({ pack.getFullPathName(), pack.getChildFile ("kick.wav").getFullPathName() });
        ASSERT_EQ (entries.size(), 2);
        // The recorded length is 4, that of kick; cases that swap in a file of the same length
        // show that identity, not size alone, decides.
        ASSERT_EQ ((int) entries[1]["size"], 4);
        // Both addresses, through the folder and direct, are taken before the change and must
        // behave alike after it.
        const juce::String urls[] = { pathOf (entries[0]["children"][0]), pathOf (entries[1]) };
        c.change (pack);
        for (const auto& url : urls)
            EXPECT_EQ (fetch (url), c.served);
    }
}

TEST_F (DroppedFilesTest, EarlierDropsStayOnOfferUntilFetchedClearedOrPushedOut)
{
    const auto file = write ("a.wav", "x");
    // Two drops of the same file get separate addresses; fetching the earlier one removes only
    // that one, leaving later on offer.
    const auto earlier = pathOf (offerNow ({ file.getFullPathName() })[0]);
    const auto later = pathOf (offerNow ({ file.getFullPathName() })[0]);
    EXPECT_EQ (fetch (earlier), "x") << "a page still reading one drop can take the next";

    // A drop so large that, together with the one before, it passes the table's limit.
    std::vector<tg::DroppedItem> crowd (tg::DroppedFiles::largestOnOffer, fakeFile ("c.mid", 1, file));
    const auto crowded = dropped.take (crowd, root);
    EXPECT_EQ (dropped.numOnOffer(), tg::DroppedFiles::largestOnOffer);
    EXPECT_FALSE (fetch (later).has_value()) << "the oldest drop goes first";
    EXPECT_EQ (fetch (pathOf (crowded[0])), "x");

    const auto next = pathOf (offerNow ({ file.getFullPathName() })[0]);
    // clear drops every offer at once.
    dropped.clear();
    EXPECT_EQ (dropped.numOnOffer(), 0u);
    EXPECT_FALSE (fetch (next).has_value()) << "the page that was offered it is gone";
}

TEST_F (DroppedFilesTest, PathsOutsideTheDropFolderAreLeftToTheProvider)
{
    const struct
    {
        juce::String path;
        bool inDropFolder;
    } cases[] = {
        { juce::String (tg::DroppedFiles::folder) + "nothing/a.wav", true },
        { juce::String (tg::DroppedFiles::folder), true },
        { "/plugin.html", false },
        { "/__tg_drop_/x", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        Answer a;
        // serve claims any path inside folder, even where nothing is offered, and answers it
        // empty; other paths return false and are left for another provider.
        EXPECT_EQ (dropped.serve (c.path, a.reply()), c.inDropFolder);
        if (c.inDropFolder)
        {
            ASSERT_TRUE (a.wait());
            EXPECT_FALSE (a.resource.has_value());
        }
    }
}

TEST_F (DroppedFilesTest, ADropIsWalkedOnAWorkerAndHandedOverOnTheMessageThread)
{
    write ("Pack/a.mid", "a");
    juce::var got;
    bool onMessageThread = false;
    int calls = 0;
    // offer walks on a worker and calls back on the message thread; calls counts every callback,
    // to show that it runs only when there is something to hand over.
    dropped.offer ({ folder.getChildFile ("Pack").getFullPathName() }, root, [&] (const juce::var& entries)
    {
        ++calls;
        got = entries;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });
    ASSERT_TRUE (tg::test::pumpUntil ([&] { return calls > 0; }, 5000));
    EXPECT_TRUE (onMessageThread);
    ASSERT_EQ (got.size(), 1);
    EXPECT_EQ (fetch (pathOf (got[0]["children"][0])), "a");

    // A drop of nothing hands nothing over, nor does one whose page went away during the walk.
    dropped.offer ({ folder.getChildFile ("missing").getFullPathName() }, root, [&] (const juce::var&) { ++calls; });
    // Gives the worker 300 ms; a missing path yields no entries, so no callback comes.
    tg::test::pumpFor (300);
    EXPECT_EQ (calls, 1);
    dropped.offer ({ folder.getChildFile ("Pack").getFullPathName() }, root, [&] (const juce::var&) { ++calls; });
    // clear right after offer, before the walk ends, keeps that walk's result from being handed
    // over or put on offer.
    dropped.clear();
    tg::test::pumpFor (300);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (dropped.numOnOffer(), 0u);
}

namespace
{
/** Offers `stalled` dropped files on a file system that stopped answering and one local file,
    and serves the stalled ones first. The answers are shared with the reads, which may
    outlive the test should it end before them. */
struct StalledDrop
{
    std::vector<std::shared_ptr<Answer>> hung;
    std::shared_ptr<Answer> local = std::make_shared<Answer>();

    StalledDrop (tg::DroppedFiles& dropped, const std::vector<tg::DroppedItem>& stalledItems, const tg::DroppedItem& localItem)
    {
        // The local item goes last, so its serve is queued after all the stalled ones.
        auto items = stalledItems;
        items.push_back (localItem);
        const auto entries = dropped.take (items, root);
        for (int i = 0; i < (int) stalledItems.size(); ++i)
        {
            hung.push_back (std::make_shared<Answer>());
            // serve's return is ignored; whether each stalled read answered is counted through
            // hung.
            dropped.serve (pathOf (entries[i]), replyTo (hung.back()));
        }
        dropped.serve (pathOf (entries[(int) stalledItems.size()]), replyTo (local));
    }

    static tg::WebResourceReply replyTo (const std::shared_ptr<Answer>& a)
    {
        // Holds a shared_ptr to the Answer alongside its reply, because Answer::reply captures a
        // raw this that must stay valid if the read ends after the test.
        return [a, reply = a->reply()] (std::optional<tg::WebResource> r) { reply (std::move (r)); };
    }

    int hungAnswered()
    {
        int n = 0;
        for (auto& a : hung)
        {
            // Locks each Answer, since replies may still be arriving from worker threads.
            std::lock_guard<std::mutex> g (a->lock);
            n += a->arrived ? 1 : 0;
        }
        return n;
    }
};
} // namespace

TEST_F (DroppedFilesTest, ALocalDroppedFileIsServedHoweverManyReadsHangOnAStalledMount)
{
    const auto local = write ("kick.wav", "RIFF-local");
    const auto far = write ("Stalled/snare.wav", "RIFF-far");
    struct Stall
    {
        std::atomic<int> hanging { 0 };
        std::atomic<bool> release { false };
    };
    // Shared with the opener, which may still be running after the test body ends.
    const auto stall = std::make_shared<Stall>();
    // Releases any stalled opener on every exit, including a failed assertion.
    const auto letGo = juce::ScopeGuard { [stall] { stall->release = true; } };
    // A device number that only the fake stalled items carry, so the opener can tell them apart.
    constexpr std::uint64_t stalledDevice = 4242;
    // Default limits; the second argument replaces how a file is opened.
    tg::DroppedFiles withStall ({}, [stall] (const tg::PathBytes& file, const tg::FileIdentity& offered) -> std::unique_ptr<juce::InputStream>
    {
        if (offered.device != stalledDevice)
            return tg::openSameRegularFile (file, offered);
        ++stall->hanging;
        // Polls every 2 ms until released, giving up after 15000 ms.
        for (int waited = 0; ! stall->release && waited < 15000; waited += 2)
            juce::Thread::sleep (2);
        return tg::openRegularFile (file);
    });

    // With 2 and with 40 stalled files, the number of reads that entered the opener must still be
    // 2, so the extra stalled reads wait without taking more threads.
    for (const int hanging : { 2, 40 })
    {
        SCOPED_TRACE (hanging);
        stall->release = false;
        stall->hanging = 0;
        std::vector<tg::DroppedItem> stalledItems;
        for (int i = 0; i < hanging; ++i)
        {
            stalledItems.push_back (fakeFile ("snare " + juce::String (i) + ".wav", 8, far));
            stalledItems.back().device = stalledDevice;
        }
        StalledDrop drop (withStall, stalledItems, fakeFile ("kick.wav", 10, local));
        ASSERT_TRUE (drop.local->wait()) << "served while the others hang";
        EXPECT_EQ (drop.local->text(), "RIFF-local");
        EXPECT_EQ (drop.hungAnswered(), 0);
        EXPECT_EQ (stall->hanging.load(), 2) << "no more threads went to the stalled mount";

        stall->release = true;
        // After release every stalled read must be answered, within 15 s.
        EXPECT_TRUE (tg::test::pumpUntil ([&] { return drop.hungAnswered() == hanging; }, 15000));
        EXPECT_EQ (drop.hung.back()->text(), "RIFF-far");
    }
}

TEST_F (DroppedFilesTest, ReadsOnARealMountThatStopsAnsweringHoldUpNoLocalDroppedFile)
{
    // Mounts a file system in the temp folder whose calls can be made to hang; skipped where this
    // user may not mount.
    tg::test::UnansweringMount mount (folder.getChildFile ("Network share"));
    if (! mount.mounted())
        GTEST_SKIP() << "this user may not mount a file system";
    const auto local = write ("kick.wav", "RIFF-local");
    // What a walk of the share found before it stopped answering.
    std::vector<tg::DroppedItem> stalledItems;
    for (int i = 0; i < 5; ++i)
    {
        stalledItems.push_back (fakeFile ("snare " + juce::String (i) + ".wav", 8));
        stalledItems.back().file = tg::bytesOf (mount.folder.getChildFile ("snare.wav").getFullPathName());
        // fakeFile had no file to inspect, so device comes from the mount's path and inode is set
        // directly.
        stalledItems.back().device = tg::placeOfPath (stalledItems.back().file).device;
        stalledItems.back().inode = 2;
    }
    StalledDrop drop (dropped, stalledItems, fakeFile ("kick.wav", 10, local));
    // Waits until a read is actually blocked in the mount before checking the local file.
    ASSERT_TRUE (mount.awaitCall()) << "a read waits in the mount";
    ASSERT_TRUE (drop.local->wait()) << "served while the others hang";
    EXPECT_EQ (drop.local->text(), "RIFF-local");
    EXPECT_EQ (drop.hungAnswered(), 0);

    mount.answerAgain();
    EXPECT_TRUE (tg::test::pumpUntil ([&] { return drop.hungAnswered() == 5; }, 15000));
    // Once the mount answers again the stalled reads finish, but they are answered empty.
    EXPECT_FALSE (drop.hung.front()->resource.has_value());
}
