#include "editor/web/DroppedFiles.h"
#include "editor/RegularFileStream.h"

#include <algorithm>

namespace tg
{
namespace
{
juce::String mimeTypeForDroppedFile (const juce::String& name)
{
    static const std::pair<const char*, const char*> table[] = {
        { ".wav", "audio/wav" }, { ".aif", "audio/aiff" }, { ".aiff", "audio/aiff" },
        { ".flac", "audio/flac" }, { ".mp3", "audio/mpeg" }, { ".ogg", "audio/ogg" },
        { ".m4a", "audio/mp4" }, { ".mid", "audio/midi" }, { ".midi", "audio/midi" },
        { ".json", "application/json" }, { ".txt", "text/plain" },
    };
    const auto ext = juce::File::createFileWithoutCheckingPath (name).getFileExtension().toLowerCase();
    for (const auto& [suffix, mime] : table)
        if (ext == suffix)
            return mime;
    return {};
}

/** Reads one file in pieces, so that closing the editor stops a long read soon. */
class ReadJob : public juce::ThreadPoolJob
{
public:
    ReadJob (juce::File f, juce::String mime, WebResourceReply r)
        : juce::ThreadPoolJob ("dropped file"), file (std::move (f)), mimeType (std::move (mime)), reply (std::move (r)) {}

    JobStatus runJob() override
    {
        // The page gets an answer whatever happens here, and nothing escapes the worker.
        std::optional<WebResource> answer;
        try
        {
            answer = read();
        }
        catch (...)
        {
            answer.reset();
        }
        try
        {
            reply (std::move (answer));
        }
        catch (...)
        {
        }
        return jobHasFinished;
    }

private:
    std::optional<WebResource> read()
    {
        // Only a regular file: a pipe put in its place since the drop would never end.
        const auto in = openRegularFile (file);
        if (in == nullptr)
            return std::nullopt;
        const auto size = in->getTotalLength();
        if (size < 0 || size > DroppedFiles::largestFileBytes)
            return std::nullopt;

        WebResource r;
        r.data.resize ((std::size_t) size);
        constexpr int piece = 1 << 22;
        std::size_t done = 0;
        while (done < r.data.size())
        {
            if (shouldExit())
                return std::nullopt;
            const auto want = (int) std::min<std::size_t> (piece, r.data.size() - done);
            const auto got = in->read (r.data.data() + done, want);
            if (got <= 0)
                return std::nullopt; // shorter than it said: changed while being read
            done += (std::size_t) got;
        }
        r.mimeType = mimeType.isNotEmpty() ? mimeType : juce::String ("application/octet-stream");
        return r;
    }

    juce::File file;
    juce::String mimeType;
    WebResourceReply reply;
};

/** Walks one drop and hands the items to the message thread. */
class WalkJob : public juce::ThreadPoolJob
{
public:
    using Done = std::function<void (std::vector<DroppedItem>)>;

    WalkJob (juce::StringArray p, Done d) : juce::ThreadPoolJob ("dropped folders"), paths (std::move (p)), done (std::move (d)) {}

    JobStatus runJob() override
    {
        try
        {
            auto items = walkDroppedPaths (paths, {}, [this] { return shouldExit(); });
            if (! shouldExit())
                done (std::move (items));
        }
        catch (...)
        {
            // Nothing escapes the worker; the drop simply shows nothing.
        }
        return jobHasFinished;
    }

private:
    juce::StringArray paths;
    Done done;
};
} // namespace

DroppedFiles::DroppedFiles() = default;

DroppedFiles::~DroppedFiles()
{
    if (walker != nullptr)
        walker->removeAllJobs (true, 10000);
    if (readers != nullptr)
        readers->removeAllJobs (true, 10000);
}

void DroppedFiles::offer (const juce::StringArray& paths, const juce::String& root, Ready ready)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (walker == nullptr)
        walker = std::make_unique<juce::ThreadPool> (1);

    juce::WeakReference<DroppedFiles> weak (this);
    const auto clearing = clearings;
    walker->addJob (new WalkJob (paths, [weak, clearing, root, ready = std::move (ready)] (std::vector<DroppedItem> items)
    {
        auto walked = std::make_shared<std::vector<DroppedItem>> (std::move (items));
        juce::MessageManager::callAsync ([weak, clearing, root, ready, walked]
        {
            auto* self = weak.get();
            if (self == nullptr || self->clearings != clearing)
                return;
            const auto entries = self->take (*walked, root);
            if (entries.size() > 0 && ready)
                ready (entries);
        });
    }), true);
}

juce::var DroppedFiles::take (const std::vector<DroppedItem>& items, const juce::String& root)
{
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
    if (item.size <= largestFileBytes)
    {
        const auto path = juce::String (folder) + juce::Uuid().toString() + "/" + juce::URL::addEscapeChars (item.name, false);
        onOffer[path] = { item.file, mime, item.size, drop };
        ++drops.back().filesOnOffer;
        entry->setProperty ("url", root.trimCharactersAtEnd ("/") + path);
    }
    return juce::var (entry);
}

void DroppedFiles::pushOutOldDrops()
{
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
    onOffer.erase (it); // each dropped file can be fetched once

    const auto drop = std::find_if (drops.begin(), drops.end(), [&] (const Drop& d) { return d.number == entry.drop; });
    if (drop == drops.end())
    {
        reply (std::nullopt);
        return true;
    }
    const bool withinBudget = drop->bytesServed + entry.size <= largestDropBytes;
    if (withinBudget)
        drop->bytesServed += entry.size;
    if (--drop->filesOnOffer == 0)
        forget (entry.drop);
    if (! withinBudget)
    {
        reply (std::nullopt);
        return true;
    }

    if (readers == nullptr)
        readers = std::make_unique<juce::ThreadPool> (1);
    readers->addJob (new ReadJob (entry.file, entry.mimeType, std::move (reply)), true);
    return true;
}
} // namespace tg
