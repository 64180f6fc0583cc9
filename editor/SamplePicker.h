#pragma once

#include "editor/BridgeProtocol.h"
#include "editor/FileChooserSlot.h"
#include "editor/SampleFolderScan.h"
#include "editor/WorkerThreads.h"

#include <atomic>
#include <functional>
#include <memory>

namespace tg
{
/** The page's sample and source picks: opens the chooser of a mode through the editor's one
    file chooser and answers "tgSamplesPicked" with the chosen files grouped by folder, or
    with no folders on cancel. A picked folder is looked at and scanned on a worker thread, so
    neither a large tree nor a folder on a mount that stopped answering holds up the message
    thread, and scans stuck on one mount hold up no scan elsewhere. Message thread only, apart
    from the scan. */
class SamplePicker
{
public:
    using Scanner = std::function<std::vector<PathBytes> (const PathBytes&, const SampleScanLimits&,
                                                          const std::function<bool()>& shouldStop)>;
    struct Options
    {
        SampleScanLimits limits;
        Scanner scan = scanSampleFolder;
        /** Where every chooser starts; asked at each pick, since the user may create it meanwhile. */
        std::function<juce::File()> startFolder;   // empty: the user's music folder
        PlaceFinder placeOf;                       // empty: this process's mount table
    };

    /** `editorAlive` reads false once the editor is going: answers then go nowhere. */
    SamplePicker (FileChooserSlot&, BridgeEventSink&, std::shared_ptr<bool> editorAlive, Options);
    SamplePicker (FileChooserSlot&, BridgeEventSink&, std::shared_ptr<bool> editorAlive);
    /** Stops a running scan without waiting for it (one stuck on a folder that stopped
        answering ends by itself); no answer follows. */
    ~SamplePicker();

    /** "audio": one loop or song; "folder": one folder, scanned; any other text: several
        sample files. A pick while a save dialog is open is answered at once with no folders,
        and the save stays open. A new pick supersedes the previous one, scan included: the
        page has settled that one as cancelled, so its answer never comes, and a scan stuck in
        the file system ends by itself whenever the call it waits in returns. The new pick's
        scan never waits for it. */
    void openSampleChooser (const juce::String& mode);

    bool isScanning() const noexcept { return scansRunning > 0; }

    /** The scans' threads that are running, also after the picker is gone. */
    std::shared_ptr<const std::atomic<int>> runningThreads() const { return worker.runningThreads(); }

    /** The dialog of a mode, starting in `start`. */
    static ChooserRequest chooserRequestFor (const juce::String& mode, const juce::File& start);

private:
    void chooserClosed (bool folderMode, const juce::Array<juce::File>& results);
    void startScan (const PathBytes& folder);
    void answer (const juce::Array<juce::var>& folders);

    FileChooserSlot& chooser;
    BridgeEventSink& sink;
    std::shared_ptr<bool> editorAlive;
    Options options;

    std::uint64_t pickNumber = 0;                     // message thread
    std::shared_ptr<std::atomic<bool>> scanCancelled; // of the newest scan; read by its worker
    int scansRunning = 0;                             // message thread
    // Posted results reach this object only while it exists.
    std::shared_ptr<SamplePicker*> self;
    // Threads start with the first folder pick. Scans stuck on one mount hold a few threads
    // and later scans of that mount only; each scan after the first supersedes the one before.
    WorkerThreads worker { WorkerThreads::Bounds { 8, 2, false } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePicker)
};
} // namespace tg
