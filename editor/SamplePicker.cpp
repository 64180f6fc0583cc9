#include "editor/SamplePicker.h"
#include "editor/MusicFolder.h"
#include "editor/SampleEntries.h"

#include <sys/stat.h>

namespace tg
{
namespace
{
/** Wildcards for each extension in small and capital letters: desktop dialogs filter with
    letter case, and "KICK.WAV" is a sample too. */
juce::String chooserPatterns (const juce::StringArray& extensions)
{
    juce::StringArray patterns;
    for (const auto& ext : extensions)
    {
        patterns.add ("*." + ext.toLowerCase());
        patterns.add ("*." + ext.toUpperCase());
    }
    return patterns.joinIntoString (";");
}
} // namespace

SamplePicker::SamplePicker (FileChooserSlot& c, BridgeEventSink& s, std::shared_ptr<bool> alive, Options o)
    : chooser (c), sink (s), editorAlive (std::move (alive)), options (std::move (o)),
      self (std::make_shared<SamplePicker*> (this))
{
    if (editorAlive == nullptr)
        editorAlive = std::make_shared<bool> (true);
    if (! options.startFolder)
        options.startFolder = findMusicFolder;
    if (! options.scan)
        options.scan = scanSampleFolder;
    if (! options.placeOf)
        options.placeOf = placeOfPath;
}

SamplePicker::SamplePicker (FileChooserSlot& c, BridgeEventSink& s, std::shared_ptr<bool> alive)
    : SamplePicker (c, s, std::move (alive), Options {})
{
}

SamplePicker::~SamplePicker()
{
    self.reset();
    if (scanCancelled != nullptr)
        scanCancelled->store (true);
}

ChooserRequest SamplePicker::chooserRequestFor (const juce::String& mode, const juce::File& start)
{
    using Flags = juce::FileBrowserComponent::FileChooserFlags;
    ChooserRequest r;
    r.start = start;
    if (mode == "folder")
    {
        r.title = "Add a sample folder";
        r.flags = Flags::openMode | Flags::canSelectDirectories;
    }
    else if (mode == "audio")
    {
        r.title = "Open a drum loop or song";
        r.patterns = chooserPatterns (audioExtensions);
        r.flags = Flags::openMode | Flags::canSelectFiles;
    }
    else
    {
        r.title = "Add samples";
        r.patterns = chooserPatterns (sampleExtensions);
        r.flags = Flags::openMode | Flags::canSelectFiles | Flags::canSelectMultipleItems;
    }
    return r;
}

void SamplePicker::openSampleChooser (const juce::String& mode)
{
    JUCE_ASSERT_MESSAGE_THREAD
    ++pickNumber;
    if (scanCancelled != nullptr)
        scanCancelled->store (true);

    const bool folderMode = mode == "folder";
    std::weak_ptr<SamplePicker*> weak = self;
    auto alive = editorAlive;
    const bool opened = chooser.open (
        FileChooserSlot::Purpose::pick, chooserRequestFor (mode, options.startFolder()),
        [weak, alive, folderMode] (const juce::Array<juce::File>& results)
        {
            if (auto p = weak.lock(); p != nullptr && *alive)
                (*p)->chooserClosed (folderMode, results);
        },
        [weak, alive] (FileChooserSlot::Purpose replacedBy)
        {
            // A later pick has already settled this one on the page; a save has not.
            if (replacedBy == FileChooserSlot::Purpose::save)
                if (auto p = weak.lock(); p != nullptr && *alive)
                    (*p)->answer ({});
        });
    if (! opened)
        answer ({}); // a save dialog is open: the pick gives way instead of losing the user's save
}

void SamplePicker::chooserClosed (bool folderMode, const juce::Array<juce::File>& results)
{
    if (! folderMode)
    {
        answer (groupPickedFiles (results));
        return;
    }
    // The chooser's answer as the bytes it handed over: the folder's name need not be UTF-8.
    const auto folder = results.isEmpty() ? PathBytes() : bytesOf (results.getFirst().getFullPathName());
    if (folder.empty() || folder[0] != '/')
    {
        answer ({});
        return;
    }
    startScan (folder); // whether it is a folder is asked there, off the message thread
}

void SamplePicker::startScan (const PathBytes& folder)
{
    auto cancelled = std::make_shared<std::atomic<bool>> (false);
    scanCancelled = cancelled;
    ++scansRunning;

    const bool started = worker.add (folder, options.placeOf, [folder, cancelled, number = pickNumber, limits = options.limits, scan = options.scan,
                                      weak = std::weak_ptr<SamplePicker*> (self), alive = editorAlive]
                                     (const WorkerThreads::OwnerGone& ownerGone)
    {
        const auto stop = [&cancelled, &ownerGone] { return cancelled->load() || ownerGone.load(); };
        juce::var entry; // stays empty when the scan fails: the pick then answers no folders
        try
        {
            // Not begun at all when superseded before a thread was free for it.
            struct stat st {};
            if (! stop() && ::stat (folder.c_str(), &st) == 0 && S_ISDIR (st.st_mode))
            {
                const auto files = scan (folder, limits, stop);
                if (! stop())
                    entry = makeSampleFolderEntry (folder, files);
            }
        }
        catch (...)
        {
        }
        if (ownerGone)
            return;
        try
        {
            juce::MessageManager::callAsync ([weak, alive, number, entry = std::move (entry)]
            {
                auto p = weak.lock();
                if (p == nullptr || ! *alive)
                    return;
                auto& picker = **p;
                --picker.scansRunning;
                // A newer pick has superseded this one: the page no longer waits for it.
                if (number == picker.pickNumber)
                    picker.answer (entry.isVoid() ? juce::Array<juce::var>() : juce::Array<juce::var> { entry });
            });
        }
        catch (...)
        {
        }
    });
    if (! started)
    {
        --scansRunning;
        answer ({});
    }
}

void SamplePicker::answer (const juce::Array<juce::var>& folders)
{
    sink.emit (bridge::samplesPicked, bridge::makeSamplesPicked (folders));
}
} // namespace tg
