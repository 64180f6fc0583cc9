#pragma once

#include "editor/web/WebResource.h"

#include <juce_core/juce_core.h>
#include <map>
#include <memory>

namespace tg
{
/** Files dropped on the editor, offered to the page under one-time resource paths (each
    can be fetched once) and read on a worker thread when the page asks: a dropped file can
    be hundreds of megabytes, and the message thread must not wait for the disk. Message
    thread; only the replies come from the worker. */
class DroppedFiles
{
public:
    /** Every dropped file's path starts with this. */
    static constexpr const char* folder = "/__tg_drop__/";
    static constexpr juce::int64 largestFileBytes = 262144000;
    static constexpr int largestCount = 32;

    DroppedFiles();
    /** Stops a read in progress; its reply gets no file. */
    ~DroppedFiles();

    /** Puts these files on offer in place of the earlier ones: missing files, folders and
        files over the size limit are left out, and at most `largestCount` are taken. One
        entry per file for the page: `url` (under `root`), `name`, `type`, `lastModified`. */
    juce::Array<juce::var> offer (const juce::StringArray& paths, const juce::String& root);

    /** False when `path` is not a dropped file's path. Otherwise `reply` is answered later,
        from a worker thread, with the file's bytes, or with nothing when the path is not
        on offer (never was, or was fetched already) or the file can no longer be read. */
    bool serve (const juce::String& path, WebResourceReply reply);

    /** Nothing is on offer any more (the page went away). */
    void clear() { onOffer.clear(); }

    std::size_t numOnOffer() const noexcept { return onOffer.size(); }

private:
    struct Entry
    {
        juce::File file;
        juce::String mimeType;
    };

    std::map<juce::String, Entry> onOffer;
    std::unique_ptr<juce::ThreadPool> readers; // started with the first read

    JUCE_DECLARE_NON_COPYABLE (DroppedFiles)
};
} // namespace tg
