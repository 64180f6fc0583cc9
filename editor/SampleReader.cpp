#include "editor/SampleReader.h"
#include "editor/SampleEntries.h"
#include "editor/web/ResourceRequests.h"

#include <limits>

namespace tg
{
namespace
{
struct Outcome
{
    juce::String base64, error;
    bool stopped = false;
};

Outcome failure (const char* error) { return { {}, error, false }; }

Outcome readFile (const juce::String& path, juce::int64 limit, const SampleReader::Opener& opener,
                  const std::function<bool()>& shouldStop)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return failure (bridge::errorNotFound);
    const juce::File file (path);
    if (! hasExtensionIn (file.getFileName(), audioExtensions) || ! file.exists() || file.isDirectory())
        return failure (bridge::errorNotFound);

    auto stream = opener (file);
    if (stream == nullptr)
        return failure (bridge::errorUnreadable);
    const auto size = stream->getTotalLength();
    if (size < 0)
        return failure (bridge::errorUnreadable);
    if (size > limit)
        return failure (bridge::errorTooLarge);

    juce::MemoryBlock data ((size_t) size);
    constexpr juce::int64 chunk = 1 << 20;
    juce::int64 done = 0;
    while (done < size)
    {
        if (shouldStop())
            return { {}, {}, true };
        const int n = stream->read (static_cast<char*> (data.getData()) + done, (int) std::min (chunk, size - done));
        if (n <= 0)
            break;
        done += n;
    }
    if (done < size)
        return failure (bridge::errorUnreadable);
    // One byte past the size at opening tells a file that grew; never more than limit + 1 is read.
    char extra = 0;
    if (stream->read (&extra, 1) > 0)
        return failure (size + 1 > limit ? bridge::errorTooLarge : bridge::errorUnreadable);

    return { juce::Base64::toBase64 (data.getData(), data.getSize()), {}, false };
}
} // namespace

struct SampleReader::Job : juce::ThreadPoolJob
{
    Job (juce::String i, juce::String p, juce::int64 l, Opener o, std::weak_ptr<SampleReader*> w, std::shared_ptr<bool> a)
        : juce::ThreadPoolJob ("sample read"), id (std::move (i)), path (std::move (p)), limit (l),
          opener (std::move (o)), owner (std::move (w)), alive (std::move (a))
    {
    }

    JobStatus runJob() override
    {
        Outcome outcome;
        try
        {
            outcome = readFile (path, limit, opener, [this] { return shouldExit(); });
        }
        catch (...)
        {
            outcome = failure (bridge::errorUnreadable); // out of memory for the file or its text
        }
        if (outcome.stopped)
            return jobHasFinished;
        try
        {
            juce::MessageManager::callAsync ([o = owner, a = alive, i = id, r = std::move (outcome)]
            {
                if (auto p = o.lock(); p != nullptr && *a)
                    (*p)->finished (i, r.base64, r.error);
            });
        }
        catch (...)
        {
        }
        return jobHasFinished;
    }

    juce::String id, path;
    juce::int64 limit;
    Opener opener;
    std::weak_ptr<SampleReader*> owner;
    std::shared_ptr<bool> alive;
};

SampleReader::SampleReader (BridgeEventSink& s, std::shared_ptr<bool> alive, Limits l, Opener o)
    : sink (s), editorAlive (std::move (alive)), limits (l), opener (std::move (o)),
      self (std::make_shared<SampleReader*> (this))
{
    if (editorAlive == nullptr)
        editorAlive = std::make_shared<bool> (true);
    if (! opener)
        opener = openRegularFile;
}

SampleReader::SampleReader (BridgeEventSink& s, std::shared_ptr<bool> alive)
    : SampleReader (s, std::move (alive), Limits {})
{
}

SampleReader::~SampleReader()
{
    self.reset();
    // Reads look at their exit flag between chunks of a megabyte, so the wait is short.
    if (pool != nullptr)
        pool->removeAllJobs (true, 10000);
}

juce::int64 SampleReader::largestAnswerableFile (const juce::String& id, std::size_t maxFrameBytes)
{
    // Base64 text is never escaped on its way (JSON inside a script), so an answer's frame
    // is the frame of the same answer with empty data plus the text's length.
    const auto script = makeEmitScript (bridge::sampleData, bridge::makeSampleData (id, {}));
    const auto frame = webhost::encodeFrame ({ webhost::FrameType::evaluate, 0, { script.toStdString() } },
                                             std::numeric_limits<std::size_t>::max());
    constexpr std::size_t lengthPrefix = 4; // not counted against the frame limit
    if (frame.empty() || frame.size() - lengthPrefix > maxFrameBytes)
        return -1;
    const auto room = maxFrameBytes - (frame.size() - lengthPrefix);
    return (juce::int64) (room / 4) * 3;
}

void SampleReader::readSample (const juce::String& id, const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (pool == nullptr)
        pool = std::make_unique<juce::ThreadPool> (juce::jmax (1, limits.threads));
    const auto limit = std::min (limits.maxFileBytes, largestAnswerableFile (id, limits.maxFrameBytes));
    ++reading;
    pool->addJob (new Job (id, path, limit, opener, self, editorAlive), true);
}

void SampleReader::finished (const juce::String& id, const juce::String& base64, const juce::String& error)
{
    --reading;
    sink.emit (bridge::sampleData, error.isEmpty() ? bridge::makeSampleData (id, base64) : bridge::makeSampleError (id, error));
}
} // namespace tg
