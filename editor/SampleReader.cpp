/*
 * Reads the sound files the page names on worker threads, and sends each result back to the
 * message thread as one sampleData event. readSample caps the size by both the configured limit
 * and what fits in one frame. It wraps readFile in a job, queued by the file's place, or on the
 * general queue when the path is not absolute. The job posts its Outcome through a weak pointer to
 * self, so finished runs only while the reader and the editor are still alive. finished also
 * lowers the count of reads in progress that readSample raised.
 */
#include "editor/SampleReader.h"
#include "editor/SampleEntries.h"
#include "editor/web/ResourceRequests.h"

#include <limits>
#include <sys/stat.h>

namespace tg
{
namespace
{
// An empty error with stopped false means base64 holds the whole file; stopped means the owner
// went away, so nothing is answered.
struct Outcome
{
    juce::String base64, error;
    bool stopped = false;
};

Outcome failure (const char* error) { return { {}, error, false }; }

Outcome readFile (const juce::String& pathText, juce::int64 limit, const SampleReader::Opener& opener,
                  const WorkerThreads::OwnerGone& ownerGone)
{
    const auto path = pathFromPage (pathText);
    if (! path.has_value() || path->empty() || path->front() != '/' || ! hasExtensionIn (lastNameOf (*path), audioExtensions))
        return failure (bridge::errorNotFound);
    struct stat st {};
    if (::stat (path->c_str(), &st) != 0 || S_ISDIR (st.st_mode))
        return failure (bridge::errorNotFound);

    auto stream = opener (*path);
    if (stream == nullptr)
        return failure (bridge::errorUnreadable);
    const auto size = stream->getTotalLength();
    if (size < 0)
        return failure (bridge::errorUnreadable);
    if (size > limit)
        return failure (bridge::errorTooLarge);

    // Sized by the length found at opening; a failed allocation throws, and the job turns that
    // into unreadable.
    juce::MemoryBlock data ((size_t) size);
    constexpr juce::int64 chunk = 1 << 20;
    juce::int64 done = 0;
    while (done < size)
    {
        // Checked before each chunk of at most 1 MiB, so a destroyed owner ends a large read early
        // instead of after the whole file.
        if (ownerGone)
            return { {}, {}, true };
        const int n = stream->read (static_cast<char*> (data.getData()) + done, (int) std::min (chunk, size - done));
        // A short or failed read ends the loop; a file that shrank is then answered unreadable
        // just below.
        if (n <= 0)
            break;
        done += n;
    }
    if (ownerGone)
        return { {}, {}, true };
    if (done < size)
        return failure (bridge::errorUnreadable);
    // One byte past the size at opening tells a file that grew; never more than limit + 1 is read.
    char extra = 0;
    // Example: with limit 100 and size 100 at opening, one more byte shows the file is now at
    // least 101 bytes, over the limit, so it is too large. A file that grew but stays within the
    // limit is unreadable.
    if (stream->read (&extra, 1) > 0)
        return failure (size + 1 > limit ? bridge::errorTooLarge : bridge::errorUnreadable);

    return { juce::Base64::toBase64 (data.getData(), data.getSize()), {}, false };
}
} // namespace

SampleReader::SampleReader (BridgeEventSink& s, std::shared_ptr<bool> alive, Limits l, Opener o, PlaceFinder p)
    : sink (s), editorAlive (std::move (alive)), limits (l), opener (std::move (o)), placeOf (std::move (p)),
      self (std::make_shared<SampleReader*> (this)),
      workers (WorkerThreads::Bounds { std::max (l.threads, l.threadsInAll), std::max (1, l.threads), false })
{
    if (editorAlive == nullptr)
        editorAlive = std::make_shared<bool> (true);
    if (! opener)
        opener = openRegularFile;
    if (! placeOf)
        placeOf = placeOfPath;
}

SampleReader::SampleReader (BridgeEventSink& s, std::shared_ptr<bool> alive)
    : SampleReader (s, std::move (alive), Limits {})
{
}

SampleReader::~SampleReader()
{
    // Dropped first so answers already posted find the weak pointer expired, before the worker
    // threads are torn down.
    self.reset();
}

juce::int64 SampleReader::largestAnswerableFile (const juce::String& id, std::size_t maxFrameBytes)
{
    // Base64 text is never escaped on its way (JSON inside a script), so an answer's frame
    // is the frame of the same answer with empty data plus the text's length.
    const auto script = makeEmitScript (bridge::sampleData, bridge::makeSampleData (id, {}));
    const auto frame = webhost::encodeFrame ({ webhost::FrameType::evaluate, 0, { script.toStdString() } },
                                             std::numeric_limits<std::size_t>::max());
    constexpr std::size_t lengthPrefix = 4; // not counted against the frame limit
    // -1 when even an empty answer does not fit. readSample then uses -1 as the limit, so every
    // file, empty ones included, answers too large.
    if (frame.empty() || frame.size() - lengthPrefix > maxFrameBytes)
        return -1;
    // Example: a limit of 1000 and an empty answer of 204 bytes with its prefix leaves room 800,
    // and 800 base64 characters carry 600 bytes.
    const auto room = maxFrameBytes - (frame.size() - lengthPrefix);
    return (juce::int64) (room / 4) * 3;
}

void SampleReader::readSample (const juce::String& id, const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto limit = std::min (limits.maxFileBytes, largestAnswerableFile (id, limits.maxFrameBytes));
    ++reading;
    WorkerThreads::Job job = [id, path, limit, open = opener, owner = std::weak_ptr<SampleReader*> (self),
                              alive = editorAlive] (const WorkerThreads::OwnerGone& ownerGone)
    {
        Outcome outcome;
        try
        {
            outcome = readFile (path, limit, open, ownerGone);
        }
        catch (...)
        {
            outcome = failure (bridge::errorUnreadable); // out of memory for the file or its text
        }
        if (outcome.stopped || ownerGone)
            return;
        juce::MessageManager::callAsync ([owner, alive, id, r = std::move (outcome)]
        {
            if (auto p = owner.lock(); p != nullptr && *alive)
                (*p)->finished (id, r.base64, r.error);
        });
    };
    // A path that names no file is answered at once, wherever it is put.
    const auto bytes = pathFromPage (path);
    const bool started = bytes.has_value() && ! bytes->empty() && bytes->front() == '/'
                             ? workers.add (*bytes, placeOf, std::move (job))
                             : workers.add (std::move (job));
    // A queue that refuses the job is answered unreadable at once, and finished lowers the count
    // raised above.
    if (! started)
        finished (id, {}, bridge::errorUnreadable);
}

void SampleReader::finished (const juce::String& id, const juce::String& base64, const juce::String& error)
{
    --reading;
    sink.emit (bridge::sampleData, error.isEmpty() ? bridge::makeSampleData (id, base64) : bridge::makeSampleError (id, error));
}
} // namespace tg
