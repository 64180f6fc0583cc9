#include "editor/web/DroppedFiles.h"

namespace tg
{
namespace
{
juce::String mimeTypeForDroppedFile (const juce::File& f)
{
    static const std::pair<const char*, const char*> table[] = {
        { ".wav", "audio/wav" }, { ".aif", "audio/aiff" }, { ".aiff", "audio/aiff" },
        { ".flac", "audio/flac" }, { ".mp3", "audio/mpeg" }, { ".ogg", "audio/ogg" },
        { ".m4a", "audio/mp4" }, { ".mid", "audio/midi" }, { ".midi", "audio/midi" },
        { ".json", "application/json" }, { ".txt", "text/plain" },
    };
    const auto ext = f.getFileExtension().toLowerCase();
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
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return std::nullopt;
        const auto size = in.getTotalLength();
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
            const auto got = in.read (r.data.data() + done, want);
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
} // namespace

DroppedFiles::DroppedFiles() = default;

DroppedFiles::~DroppedFiles()
{
    if (readers != nullptr)
        readers->removeAllJobs (true, 10000);
}

juce::Array<juce::var> DroppedFiles::offer (const juce::StringArray& paths, const juce::String& root)
{
    onOffer.clear();
    juce::Array<juce::var> entries;
    for (const auto& p : paths)
    {
        if (entries.size() >= largestCount)
            break;
        if (! juce::File::isAbsolutePath (p))
            continue;
        const juce::File f (p);
        if (! f.existsAsFile() || f.getSize() > largestFileBytes)
            continue;

        const auto path = juce::String (folder) + juce::Uuid().toString() + "/" + juce::URL::addEscapeChars (f.getFileName(), false);
        const auto mime = mimeTypeForDroppedFile (f);
        onOffer[path] = { f, mime };

        auto* entry = new juce::DynamicObject();
        entry->setProperty ("url", root.trimCharactersAtEnd ("/") + path);
        entry->setProperty ("name", f.getFileName());
        entry->setProperty ("type", mime);
        entry->setProperty ("lastModified", f.getLastModificationTime().toMilliseconds());
        entries.add (juce::var (entry));
    }
    return entries;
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
    auto entry = it->second;
    onOffer.erase (it); // each dropped file can be fetched once

    if (readers == nullptr)
        readers = std::make_unique<juce::ThreadPool> (1);
    readers->addJob (new ReadJob (entry.file, entry.mimeType, std::move (reply)), true);
    return true;
}
} // namespace tg
