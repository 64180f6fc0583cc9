#pragma once

#include "editor/RegularFileStream.h"
#include "editor/SharedLimits.h"
#include "editor/WorkerThreads.h"
#include "editor/web/DropWalk.h"
#include "editor/web/WebResource.h"

#include <juce_events/juce_events.h>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace tg
{
/** Files and folders dropped on the editor, offered to the page under one-time resource
    paths (each file can be fetched once). Dropped folders are walked and files are read on
    worker threads: a drop can hold thousands of files or one of hundreds of megabytes, and
    the message thread must not wait for the disk. A read runs on the file system where the
    file was found, and reads stuck on a mount that stopped answering hold up no read of a
    file elsewhere; a walk runs where the first dropped path is. Message thread; only the
    replies come from the workers.

    The page reads a file only when it needs its bytes, so the files of a drop stay on
    offer until they are fetched, the page goes away, or later drops push them out. */
class DroppedFiles
{
public:
    /** Every dropped file's path starts with this. */
    static constexpr const char* folder = "/__tg_drop__/";
    /** A larger file is listed with its size but never read. */
    static constexpr juce::int64 largestFileBytes = largestAudioFileBytes;
    /** What the page can read of one drop, all its files together. */
    static constexpr juce::int64 largestDropBytes = 1073741824;
    /** Files on offer over all drops; the oldest drops go first. */
    static constexpr std::size_t largestOnOffer = 100000;

    /** The page's view of a drop: one entry per dropped file or folder, in the order
        dropped. A file has `name`, `size`, `lastModified`, `type` and, when it can be read,
        `url` (under the resource root); a folder has `name`, `folder` (true), `lastModified`
        and `children`, its entries in name order. */
    using Ready = std::function<void (const juce::var& entries)>;

    struct Limits
    {
        juce::int64 fileBytes = largestFileBytes;
        juce::int64 dropBytes = largestDropBytes;
    };

    /** Opens an offered file only when it is still the one offered (see openSameRegularFile). */
    using Opener = std::function<std::unique_ptr<juce::InputStream> (const PathBytes&, const FileIdentity&)>;

    DroppedFiles();
    explicit DroppedFiles (Limits, Opener = openSameRegularFile, PlaceFinder = placeOfPath);
    /** Stops the walks and reads in progress without waiting for them (one stuck on a mount
        that stopped answering ends by itself): walks never report, reads get no file. */
    ~DroppedFiles();

    /** Walks the dropped paths (the bytes the drop carried, whatever their encoding) on a
        worker (see walkDroppedPaths), puts what it found on
        offer and then hands the page's entries to `ready`, on the message thread. Nothing
        is handed over when the drop holds no file or folder, or when everything on offer
        was cleared (the page went away) during the walk. */
    void offer (const juce::StringArray& paths, const juce::String& root, Ready ready);

    /** Puts walked items on offer at once and answers the page's entries. */
    juce::var take (const std::vector<DroppedItem>& items, const juce::String& root);

    /** False when `path` is not a dropped file's path. Otherwise `reply` is answered later,
        from a worker thread, with the file's bytes, or with nothing when the path is not
        on offer (never was, was fetched already, or was pushed out), its drop has given the
        page all it may read, or the file can no longer be read as it was offered: it is
        served only when it is still the file that was dropped, reached without a link, and
        exactly as long as the page was told (so a drop never gives more than its budget). */
    bool serve (const juce::String& path, WebResourceReply reply);

    /** Nothing is on offer any more (the page went away); walks in progress come to nothing. */
    void clear();

    std::size_t numOnOffer() const noexcept { return onOffer.size(); }

private:
    struct Entry
    {
        PathBytes file;
        juce::String mimeType;
        FileIdentity identity;
        std::uint64_t drop = 0;
    };

    struct Drop
    {
        std::uint64_t number = 0;
        std::size_t filesOnOffer = 0;
        juce::int64 bytesServed = 0;
    };

    juce::var entriesFor (const DroppedItem& item, const juce::String& root, std::uint64_t drop);
    void forget (std::uint64_t drop);
    void pushOutOldDrops();

    const Limits limits;
    Opener opener;
    PlaceFinder placeOf;
    std::map<juce::String, Entry> onOffer;
    std::deque<Drop> drops;        // oldest first
    std::uint64_t lastDrop = 0;
    std::uint64_t clearings = 0;   // walks that started before the last clear come to nothing
    // Their jobs hold nothing of this object; answers reach it through a weak reference.
    // Walks and reads stuck on a mount that stopped answering hold up only later ones there.
    WorkerThreads walker { WorkerThreads::Bounds { 8, 2, false } };
    WorkerThreads readers { WorkerThreads::Bounds { 8, 2, false } }; // each may hold a whole file

    JUCE_DECLARE_WEAK_REFERENCEABLE (DroppedFiles)
    JUCE_DECLARE_NON_COPYABLE (DroppedFiles)
};
} // namespace tg
