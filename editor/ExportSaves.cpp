/*
 * Saves export and download bytes through worker queues keyed by file system, and reports each
 * outcome to the page as a saved event. A groove save is decoded first, then opens a save dialog
 * whose chosen file goes to writeChosen. A download queues a lookup of the Downloads folders, then
 * a write there through downloadTo, and falls back to the same dialog when no folder takes it.
 * Worker results come back through callAsync and reach the object only through the weak `self`,
 * which the destructor resets, so answers arriving later are dropped.
 */
#include "editor/ExportSaves.h"
#include "editor/DownloadsFolder.h"
#include "editor/LegalFileName.h"
#include "editor/UserDirs.h"

namespace tg
{
namespace
{
// Offered when the page's download name is unusable, as defaultExportName is for grooves.
constexpr const char* defaultDownloadName = "remap.mid";

// The save dialog's start folder when none is supplied: the desktop when it exists as a folder,
// else the home folder.
juce::File desktopOrHome()
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    return desktop.isDirectory() ? desktop : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
} // namespace

// Each empty member of Places, and an empty writer, gets its default here, so later code calls
// them without checking.
ExportSaves::ExportSaves (FileChooserSlot& c, BridgeEventSink& s, Places p, Writer w)
    : chooser (c), sink (s), places (std::move (p)), write (std::move (w)), self (std::make_shared<ExportSaves*> (this))
{
    if (! write)
        write = [] (const juce::File& file, const juce::MemoryBlock& bytes) { return replaceFileWith (file, bytes); };
    if (! places.downloads)
        places.downloads = downloadsFolderChoices;
    if (! places.dialogStart)
        places.dialogStart = desktopOrHome;
    if (! places.placeOf)
        places.placeOf = placeOfPath;
}

ExportSaves::ExportSaves (FileChooserSlot& c, BridgeEventSink& s) : ExportSaves (c, s, Places {}) {}

ExportSaves::~ExportSaves()
{
    // Expires every Owner copy held by pending dialogs and worker jobs before the members go, so
    // their callbacks return without touching this object.
    self.reset();
}

// Example: "remap.mid" gives "*.mid"; "groove", with no dot, gives "*groove".
juce::String ExportSaves::patternFor (const juce::String& name)
{
    const int dot = name.lastIndexOfChar ('.');
    return "*" + (dot >= 0 ? name.substring (dot) : name);
}

int ExportSaves::saveDialogFlags()
{
    using Flags = juce::FileBrowserComponent::FileChooserFlags;
    return Flags::saveMode | Flags::canSelectFiles | Flags::warnAboutOverwriting;
}

void ExportSaves::sendSaved (bool ok, const juce::String& filename, const juce::String& path, const juce::String& reason)
{
    sink.emit (bridge::saved, bridge::makeSaved (ok, filename, path, reason));
}

void ExportSaves::saveGroove (const ExportSlot& slot)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! slot.holdsExport())
        return;
    const auto name = legalFileName (slot.filename, defaultExportName);
    auto bytes = decodeExport (slot.base64);
    if (! bytes.has_value())
    {
        // Asking where to save what cannot be written would only fail after the user chose.
        sendSaved (false, name, {});
        return;
    }
    askWhereToSave ("Save groove", name, std::make_shared<const juce::MemoryBlock> (std::move (*bytes)));
}

void ExportSaves::saveDownload (const juce::String& filename, const juce::MemoryBlock& bytes)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto name = legalFileName (filename, defaultDownloadName);
    if (bytes.isEmpty())
    {
        sendSaved (false, name, {});
        return;
    }

    // Which folder the user keeps downloads in is read where the user-dirs file is; the folder
    // is then looked at and written where it is, which may be another file system.
    auto copy = std::make_shared<const juce::MemoryBlock> (bytes);
    const Owner owner = self;
    const auto findPlace = places.placeOf;
    // The first job is queued under the place of the user-dirs file. On the worker it asks for the
    // download folders, then queues the write under the first folder's place through `next`, so a
    // hung Downloads mount holds up only saves onto it. With no folders, downloadTo runs at once
    // and ends in the dialog.
    const bool started = writer.add (bytesOf (userDirsFile().getFullPathName()), findPlace,
                                     [next = writer.adder(), find = places.downloads, findPlace, name, copy, owner] (const WorkerThreads::OwnerGone&)
    {
        std::vector<juce::File> folders;
        // A lookup that throws counts as no folders.
        try
        {
            folders = find();
        }
        catch (...)
        {
        }
        WorkerThreads::Job download = [folders, name, copy, owner] (const WorkerThreads::OwnerGone&) { downloadTo (folders, name, copy, owner); };
        if (folders.empty())
            download ({});
        else
            next.add (bytesOf (folders.front().getFullPathName()), findPlace, std::move (download));
    });
    // When the job cannot be queued, the user is asked at once.
    if (! started)
        askWhereToSave ("Save " + name, name, copy);
}

void ExportSaves::downloadTo (const std::vector<juce::File>& folders, const juce::String& name, const Bytes& bytes, const Owner& owner)
{
    std::optional<juce::File> written;
    try
    {
        // Only the first folder that exists is tried; a failed write there leads to the dialog,
        // not to the next folder.
        for (const auto& folder : folders)
        {
            if (! folder.isDirectory())
                continue;
            // getNonexistentSibling picks a fresh name beside any existing file; the parent check
            // refuses a name that resolved outside the folder.
            const auto target = fileInFolder (folder, name).getNonexistentSibling (false);
            // A name taken meanwhile, or by a broken link, is not written over: the dialog asks.
            if (target.getParentDirectory() == folder && writeNewFile (target, *bytes))
                written = target;
            break;
        }
    }
    catch (...)
    {
    }
    try
    {
        // On the message thread, a written file is reported as saved; otherwise the dialog opens
        // with the same bytes.
        juce::MessageManager::callAsync ([owner, name, bytes, written]
        {
            const auto p = owner.lock();
            if (p == nullptr)
                return;
            if (written.has_value())
                (*p)->sendSaved (true, written->getFileName(), written->getFullPathName());
            else
                (*p)->askWhereToSave ("Save " + name, name, bytes);
        });
    }
    catch (...)
    {
    }
}

void ExportSaves::askWhereToSave (const juce::String& title, const juce::String& name, Bytes bytes)
{
    ChooserRequest request;
    request.title = title;
    request.start = fileInFolder (places.dialogStart(), name);
    request.patterns = patternFor (name);
    request.flags = saveDialogFlags();

    // The bytes are this save's own: a later export does not change what this dialog writes.
    chooser.open (FileChooserSlot::Purpose::save, request,
                  [weak = Owner (self), bytes] (const FileChooserSlot::Results& results)
                  {
                      const auto owner = weak.lock();
                      if (owner != nullptr && ! results.isEmpty())
                          (*owner)->writeChosen (results.getReference (0), bytes);
                  });
}

void ExportSaves::writeChosen (const juce::File& file, Bytes bytes)
{
    const bool started = writer.add (bytesOf (file.getFullPathName()), places.placeOf,
                                     [file, bytes, write = write, weak = Owner (self)] (const WorkerThreads::OwnerGone&)
    {
        // Not stopped when the owner goes: a write given up half way would leave the user's
        // old contents only in the copy beside the file.
        auto outcome = WriteOutcome::failed;
        try
        {
            outcome = write (file, *bytes);
        }
        catch (...)
        {
        }
        try
        {
            juce::MessageManager::callAsync ([weak, file, outcome]
            {
                const auto owner = weak.lock();
                if (owner == nullptr)
                    return;
                // Only readOnly and appendOnly carry a reason; any other outcome that is not
                // written reports ok false with none.
                const auto reason = outcome == WriteOutcome::readOnly     ? bridge::saveReadOnly
                                    : outcome == WriteOutcome::appendOnly ? bridge::saveAppendOnly
                                                                          : "";
                (*owner)->sendSaved (outcome == WriteOutcome::written, file.getFileName(), file.getFullPathName(), reason);
            });
        }
        catch (...)
        {
        }
    });
    // A write that cannot be queued answers ok false with no reason.
    if (! started)
        sendSaved (false, file.getFileName(), file.getFullPathName());
}
} // namespace tg
