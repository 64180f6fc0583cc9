#include "editor/SamplePicker.h"
#include "editor/MusicFolder.h"
#include "editor/SampleEntries.h"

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
    // The scan looks at its flag between entries, so the wait is one directory read long.
    if (worker != nullptr)
        worker->removeAllJobs (true, 10000);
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
    const auto folder = results.isEmpty() ? juce::File() : results.getFirst();
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
    {
        answer ({});
        return;
    }
    startScan (folder);
}

void SamplePicker::startScan (const juce::File& folder)
{
    if (worker == nullptr)
        worker = std::make_unique<juce::ThreadPool> (1);
    auto cancelled = std::make_shared<std::atomic<bool>> (false);
    scanCancelled = cancelled;
    ++scansRunning;

    worker->addJob ([folder, cancelled, number = pickNumber, limits = options.limits, scan = options.scan,
                     weak = std::weak_ptr<SamplePicker*> (self), alive = editorAlive]
    {
        juce::var entry; // stays empty when the scan fails: the pick then answers no folders
        try
        {
            const auto files = scan (folder, limits, [&cancelled] { return cancelled->load(); });
            if (! cancelled->load())
                entry = makeSampleFolderEntry (folder, files);
        }
        catch (...)
        {
        }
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
}

void SamplePicker::answer (const juce::Array<juce::var>& folders)
{
    sink.emit (bridge::samplesPicked, bridge::makeSamplesPicked (folders));
}
} // namespace tg
