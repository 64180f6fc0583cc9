#include "editor/ExportSaves.h"
#include "editor/DownloadsFolder.h"
#include "editor/LegalFileName.h"

namespace tg
{
namespace
{
constexpr const char* defaultDownloadName = "remap.mid";

juce::File desktopOrHome()
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    return desktop.isDirectory() ? desktop : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
} // namespace

ExportSaves::ExportSaves (FileChooserSlot& c, BridgeEventSink& s, Places p, Writer w)
    : chooser (c), sink (s), places (std::move (p)), write (std::move (w)), self (std::make_shared<ExportSaves*> (this))
{
    if (! write)
        write = [] (const juce::File& file, const juce::MemoryBlock& bytes) { return replaceFileWith (file, bytes); };
    if (! places.downloads)
        places.downloads = findDownloadsFolder;
    if (! places.dialogStart)
        places.dialogStart = desktopOrHome;
}

ExportSaves::ExportSaves (FileChooserSlot& c, BridgeEventSink& s) : ExportSaves (c, s, Places {}) {}

ExportSaves::~ExportSaves()
{
    self.reset();
}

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
    askWhereToSave ("Save groove", name, std::move (*bytes));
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

    const auto folder = places.downloads();
    if (folder.isDirectory())
    {
        const auto target = fileInFolder (folder, name).getNonexistentSibling (false);
        // A name taken meanwhile, or by a broken link, is not written over: the dialog asks.
        if (target.getParentDirectory() == folder && writeNewFile (target, bytes))
        {
            sendSaved (true, target.getFileName(), target.getFullPathName());
            return;
        }
    }
    askWhereToSave ("Save " + name, name, bytes);
}

void ExportSaves::askWhereToSave (const juce::String& title, const juce::String& name, juce::MemoryBlock bytes)
{
    ChooserRequest request;
    request.title = title;
    request.start = fileInFolder (places.dialogStart(), name);
    request.patterns = patternFor (name);
    request.flags = saveDialogFlags();

    // The bytes are this save's own: a later export does not change what this dialog writes.
    auto copy = std::make_shared<const juce::MemoryBlock> (std::move (bytes));
    chooser.open (FileChooserSlot::Purpose::save, request,
                  [weak = std::weak_ptr<ExportSaves*> (self), copy] (const FileChooserSlot::Results& results)
                  {
                      const auto owner = weak.lock();
                      if (owner != nullptr && ! results.isEmpty())
                          (*owner)->writeChosen (results.getReference (0), copy);
                  });
}

void ExportSaves::writeChosen (const juce::File& file, std::shared_ptr<const juce::MemoryBlock> bytes)
{
    const bool started = writer.add ([file, bytes, write = write, weak = std::weak_ptr<ExportSaves*> (self)] (const WorkerThreads::OwnerGone&)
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
                if (const auto owner = weak.lock())
                    (*owner)->sendSaved (outcome == WriteOutcome::written, file.getFileName(), file.getFullPathName(),
                                         outcome == WriteOutcome::readOnly ? bridge::saveReadOnly : "");
            });
        }
        catch (...)
        {
        }
    });
    if (! started)
        sendSaved (false, file.getFileName(), file.getFullPathName());
}
} // namespace tg
