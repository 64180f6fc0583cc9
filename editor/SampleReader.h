#pragma once

#include "editor/BridgeProtocol.h"
#include "editor/RegularFileStream.h"
#include "editor/SharedLimits.h"
#include "editor/WorkerThreads.h"
#include "editor/web/FrameCodec.h"

#include <functional>
#include <memory>

namespace tg
{
/** Reads the sound files the page asks for ("readSample") on a small pool of worker threads
    and answers each with "tgSampleData": the file in base64, or "not found" (no such file,
    a folder, a relative path or not a sound file's extension), "too large" (over the size
    limit, or an answer too long to reach the page), "unreadable" (cannot be opened, is not a
    regular file, or changed while being read).

    Any file with a sound file's extension may be read, not only files picked in this editor:
    the page keeps sample folders and kits that name files picked in earlier sessions, and
    the page is the editor's own (the web view never leaves it), so the path comes from it.
    The path is taken in either of the forms a pick gives the page (see pathForPage).

    Reads of files on one file system run a few at a time, and reads stuck on a mount that
    stopped answering hold up only later reads on that mount: a read elsewhere is answered
    at once.

    Message thread, apart from the reads. Destroying the reader stops the reads in progress
    without waiting for them (a read stuck on a mount that stopped answering ends by itself
    when the call returns); no answer comes after that. */
class SampleReader
{
public:
    struct Limits
    {
        juce::int64 maxFileBytes = largestAudioFileBytes;
        std::size_t maxFrameBytes = webhost::maxFrameBytes;
        int threads = 2;       // at once on one file system: each may hold a whole file and its base64 text
        int threadsInAll = 8;  // over all file systems, stuck reads included
    };
    /** Opens a file for reading; nullptr answers "unreadable". */
    using Opener = std::function<std::unique_ptr<juce::InputStream> (const PathBytes&)>;

    /** `editorAlive` reads false once the editor is going: answers then go nowhere. */
    SampleReader (BridgeEventSink&, std::shared_ptr<bool> editorAlive, Limits, Opener = openRegularFile,
                  PlaceFinder = placeOfPath);
    SampleReader (BridgeEventSink&, std::shared_ptr<bool> editorAlive);
    ~SampleReader();

    /** Starts a read; the answer carries `id` unchanged and may come before earlier ones. */
    void readSample (const juce::String& id, const juce::String& path);

    /** The largest file whose answer with `id` still fits in one frame to the web view. */
    static juce::int64 largestAnswerableFile (const juce::String& id, std::size_t maxFrameBytes);

    int getNumReading() const noexcept { return reading; }

    /** The reads' threads that are running, also after the reader is gone. */
    std::shared_ptr<const std::atomic<int>> runningThreads() const { return workers.runningThreads(); }

private:
    void finished (const juce::String& id, const juce::String& base64, const juce::String& error);

    BridgeEventSink& sink;
    std::shared_ptr<bool> editorAlive;
    Limits limits;
    Opener opener;
    PlaceFinder placeOf;
    int reading = 0;                          // message thread
    std::shared_ptr<SampleReader*> self;      // posted answers reach this only while it exists
    WorkerThreads workers;                    // last: it goes first, before what the answers reach

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleReader)
};
} // namespace tg
