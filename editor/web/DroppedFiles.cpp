/*
 * Keeps the files of each drop on offer to the page and serves each one for a single fetch. offer
 * walks the dropped paths on the walker threads and posts the result to the message thread. There
 * take numbers the drop, turns its items into page entries and records each readable file in
 * onOffer under a fresh path. serve removes that entry, charges the file's size to its drop's byte
 * budget, and reads the file on the reader threads in the place of its device. The drops deque
 * keeps per-drop counts, so the oldest drops can be pushed out and a drop's record forgotten once
 * its last file is fetched.
 */
#include "editor/web/DroppedFiles.h"
#include "editor/RegularFileStream.h"
#include "editor/PathText.h"

#include <algorithm>

namespace tg
{
namespace
{
/** The type the page's File gets, from the name's extension; empty for any other. */
juce::String mimeTypeForDroppedFile (const juce::String& name)
{
    static const std::pair<const char*, const char*> table[] = {
        { ".wav", "audio/wav" }, { ".aif", "audio/aiff" }, { ".aiff", "audio/aiff" },
        { ".flac", "audio/flac" }, { ".mp3", "audio/mpeg" }, { ".ogg", "audio/ogg" },
        { ".m4a", "audio/mp4" }, { ".mid", "audio/midi" }, { ".midi", "audio/midi" },
        { ".json", "application/json" }, { ".txt", "text/plain" },
    };
    const int dot = name.lastIndexOfChar ('.');
    // The extension runs from the last dot: "Kick.01.AIF" gives ".aif", which the table maps to
    // audio/aiff. A name with no dot gives an empty string, which matches no suffix.
    const auto ext = dot >= 0 ? name.substring (dot).toLowerCase() : juce::String();
    for (const auto& [suffix, mime] : table)
        if (ext == suffix)
            return mime;
    return {};
}

/** One file whole, read in pieces so that closing the editor stops a long read soon; nothing
    when it is no longer the file that was offered (see openSameRegularFile), changed its
    length while being read, or the reader has gone. */
std::optional<WebResource> readDroppedFile (const PathBytes& file, const FileIdentity& offered, const juce::String& mimeType,
                                            const DroppedFiles::Opener& open, const WorkerThreads::OwnerGone& ownerGone)
{
    // A null stream means the opener would not open the file as it was offered, so nothing is
    // read.
    const auto in = open (file, offered);
    if (in == nullptr)
        return std::nullopt;

    WebResource r;
    // The buffer is sized from the length recorded at the drop, not from the file as it is now.
    // Pieces of 4 MiB keep each read short, so ownerGone is checked often: a 10 MiB file is read
    // as 4, 4 and 2 MiB.
    r.data.resize ((std::size_t) offered.size);
    constexpr int piece = 1 << 22;
    std::size_t done = 0;
    while (done < r.data.size())
    {
        if (ownerGone)
            return std::nullopt;
        const auto want = (int) std::min<std::size_t> (piece, r.data.size() - done);
        const auto got = in->read (r.data.data() + done, want);
        if (got <= 0)
            return std::nullopt; // cut short while being read
        done += (std::size_t) got;
    }
    // A byte past the offered length: it grew while being read, and is no longer what was offered.
    std::byte extra {};
    if (in->read (&extra, 1) != 0)
        return std::nullopt;
    r.mimeType = mimeType.isNotEmpty() ? mimeType : juce::String ("application/octet-stream");
    return r;
}
} // namespace

DroppedFiles::DroppedFiles() : DroppedFiles (Limits {}) {}

DroppedFiles::DroppedFiles (Limits l, Opener o, PlaceFinder p) : limits (l), opener (std::move (o)), placeOf (std::move (p))
{
    // An empty opener or finder falls back to the default, so passing {} behaves like leaving the
    // argument out.
    if (! opener)
        opener = openSameRegularFile;
    if (! placeOf)
        placeOf = placeOfPath;
}

DroppedFiles::~DroppedFiles() = default;

void DroppedFiles::offer (const juce::StringArray& paths, const juce::String& root, Ready ready)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The drop's paths as the desktop sent them: bytes, never read as text on the way.
    std::vector<PathBytes> dropped;
    for (const auto& p : paths)
        dropped.push_back (bytesOf (p));

    juce::WeakReference<DroppedFiles> weak (this);
    // The clear count at the time of the drop travels with the walk. A clear() during the walk
    // raises it, and the message thread then throws the result away.
    const auto clearing = clearings;
    const auto first = dropped.empty() ? PathBytes() : dropped.front();
    WorkerThreads::Job walk = [dropped = std::move (dropped), weak, clearing, root, ready = std::move (ready)] (const WorkerThreads::OwnerGone& ownerGone)
    {
        // The walk stops early once the owner goes. Its result sits in a shared_ptr, so copies of
        // the posted callback share one tree.
        auto walked = std::make_shared<std::vector<DroppedItem>> (walkDroppedPaths (dropped, {}, [&ownerGone] { return ownerGone.load(); }));
        if (ownerGone)
            return;
        juce::MessageManager::callAsync ([weak, clearing, root, ready, walked]
        {
            auto* self = weak.get();
            if (self == nullptr || self->clearings != clearing)
                return;
            const auto entries = self->take (*walked, root);
            if (entries.size() > 0 && ready)
                ready (entries);
        });
    };
    // Only an absolute first path is placed by following its links; any other drop walks in the
    // default place.
    if (! first.empty() && first.front() == '/')
        walker.add (first, placeOf, std::move (walk));
    else
        walker.add (std::move (walk));
}

juce::var DroppedFiles::take (const std::vector<DroppedItem>& items, const juce::String& root)
{
    // Drop numbers start at 1. The record is pushed before the entries are built, because
    // entriesFor counts each offered file into drops.back(). A drop with no readable file is
    // popped again, so it takes no part in pushing out.
    const auto drop = ++lastDrop;
    drops.push_back ({ drop, 0, 0 });
    juce::Array<juce::var> entries;
    for (const auto& item : items)
        entries.add (entriesFor (item, root, drop));
    if (drops.back().filesOnOffer == 0)
        drops.pop_back();
    pushOutOldDrops();
    return entries;
}

juce::var DroppedFiles::entriesFor (const DroppedItem& item, const juce::String& root, std::uint64_t drop)
{
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("name", item.name);
    entry->setProperty ("lastModified", item.lastModified);
    if (item.folder)
    {
        juce::Array<juce::var> children;
        for (const auto& child : item.children)
            children.add (entriesFor (child, root, drop));
        entry->setProperty ("folder", true);
        entry->setProperty ("children", children);
        return juce::var (entry);
    }

    const auto mime = mimeTypeForDroppedFile (item.name);
    entry->setProperty ("size", item.size);
    entry->setProperty ("type", mime);
    // Larger files get no url and are never on offer. The path joins the drop folder, a fresh Uuid
    // and the escaped name, so two files with the same name never share a path.
    if (item.size <= limits.fileBytes)
    {
        const auto path = juce::String (folder) + juce::Uuid().toString() + "/" + juce::URL::addEscapeChars (item.name, false);
        onOffer[path] = { item.file, mime, { item.device, item.inode, item.size }, drop };
        ++drops.back().filesOnOffer;
        entry->setProperty ("url", root.trimCharactersAtEnd ("/") + path);
    }
    return juce::var (entry);
}

void DroppedFiles::pushOutOldDrops()
{
    // The newest drop is never pushed out, so one drop alone may exceed largestOnOffer. Each pass
    // removes the oldest drop's record and all of its entries.
    while (onOffer.size() > largestOnOffer && drops.size() > 1)
    {
        const auto oldest = drops.front().number;
        drops.pop_front();
        for (auto it = onOffer.begin(); it != onOffer.end();)
            it = it->second.drop == oldest ? onOffer.erase (it) : std::next (it);
    }
}

void DroppedFiles::forget (std::uint64_t drop)
{
    drops.erase (std::remove_if (drops.begin(), drops.end(), [drop] (const Drop& d) { return d.number == drop; }), drops.end());
}

void DroppedFiles::clear()
{
    onOffer.clear();
    drops.clear();
    ++clearings;
}

bool DroppedFiles::serve (const juce::String& path, WebResourceReply reply)
{
    if (! path.startsWith (folder))
        return false;

    const auto it = onOffer.find (path);
    if (it == onOffer.end())
    {
        reply (std::nullopt);
        return true;
    }
    const auto entry = it->second;
    // The entry is erased before the read starts, so a second request for this path gets nothing,
    // even while the first read is still running.
    onOffer.erase (it); // each dropped file can be fetched once

    const auto drop = std::find_if (drops.begin(), drops.end(), [&] (const Drop& d) { return d.number == entry.drop; });
    if (drop == drops.end())
    {
        reply (std::nullopt);
        return true;
    }
    const auto size = entry.identity.size;
    // The size is charged before the read and stays charged if the read fails. With the 1 GiB
    // default and 900 MiB already served, a 200 MiB file is refused, yet a later 100 MiB file
    // still fits, since a refused file adds nothing.
    const bool withinBudget = drop->bytesServed + size <= limits.dropBytes;
    if (withinBudget)
        drop->bytesServed += size;
    // A refused file leaves the offer too, so the count goes down either way; the last file of a
    // drop removes its record.
    if (--drop->filesOnOffer == 0)
        forget (entry.drop);
    if (! withinBudget)
    {
        reply (std::nullopt);
        return true;
    }

    // The reply is shared so that both the job and the fallback below can reach it after it has
    // been moved out of the argument.
    auto shared = std::make_shared<WebResourceReply> (std::move (reply));
    // Where the walk found the file: the device it is on, as the file system reported it.
    const WorkerThreads::Place place { entry.identity.device };
    const bool started = readers.add (place, [file = entry.file, identity = entry.identity, mime = entry.mimeType, open = opener, shared]
                                      (const WorkerThreads::OwnerGone& ownerGone)
    {
        // The page gets an answer whatever happens here, and nothing escapes the worker.
        std::optional<WebResource> answer;
        try
        {
            answer = readDroppedFile (file, identity, mime, open, ownerGone);
        }
        catch (...)
        {
            answer.reset();
        }
        if (! ownerGone)
            (*shared) (std::move (answer));
    });
    // When no worker takes the job, the page is answered with nothing at once, so it does not wait
    // for a read that will not come.
    if (! started)
        (*shared) (std::nullopt);
    return true;
}
} // namespace tg
