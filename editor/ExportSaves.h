#pragma once

#include "editor/BridgeProtocol.h"
#include "editor/ExportSlot.h"
#include "editor/FileChooserSlot.h"
#include "editor/FileWrites.h"
#include "editor/WorkerThreads.h"

#include <functional>
#include <memory>

namespace tg
{
/** Writes the files the page cannot write itself, and answers each outcome with "tgSaved"
    {ok, filename, path}:

    - the groove save (`saveGroove`): the drag bar's click or the page's "saveExport" asks where
      to save the current export with a "Save groove" dialog and writes it there;
    - the download save (`saveDownload`): a finished file (the remap tool's results) goes into
      the Downloads folder under a name that overwrites nothing, and only when that cannot be
      done does a dialog ask where.

    Payloads are decoded before any dialog opens, so a bad one is answered at once with ok
    false and no dialog. Nothing ever writes an empty file over a user's file; the dialogs warn
    before overwriting. A read-only file is refused (ok false, with the reason "read-only").
    A cancelled or replaced dialog answers nothing.

    The file a dialog chose is written on a worker thread, one save after another in the order
    chosen: a save over a large file with several names copies its old contents first, which
    may take long. The answer follows on the message thread. Message thread only, apart from
    the writes; a dialog still open when this object goes is closed by the editor's chooser
    slot and writes nothing, a write under way is finished without an answer, and a write
    still waiting for the one before it is left undone. */
class ExportSaves
{
public:
    struct Places
    {
        std::function<juce::File()> downloads;    // empty: the desktop's Downloads folder
        std::function<juce::File()> dialogStart;  // empty: the Desktop, else the home folder
    };

    /** Writes a chosen file; the default is replaceFileWith. Runs on the save's worker thread. */
    using Writer = std::function<WriteOutcome (const juce::File&, const juce::MemoryBlock&)>;

    ExportSaves (FileChooserSlot&, BridgeEventSink&, Places, Writer = {});
    ExportSaves (FileChooserSlot&, BridgeEventSink&);
    ~ExportSaves();

    /** Opens the "Save groove" dialog for a copy of the export. Nothing when the slot holds none. */
    void saveGroove (const ExportSlot&);

    /** Writes `bytes` into Downloads as the legal form of `filename` (or "remap.mid"). */
    void saveDownload (const juce::String& filename, const juce::MemoryBlock& bytes);

    /** "*" and the name from its last ".", or "*" and the whole name when it has none. */
    static juce::String patternFor (const juce::String& name);

    /** The flags of both dialogs: save mode for files, with the overwrite warning. */
    static int saveDialogFlags();

private:
    void askWhereToSave (const juce::String& title, const juce::String& name, juce::MemoryBlock bytes);
    void writeChosen (const juce::File& file, std::shared_ptr<const juce::MemoryBlock> bytes);
    void sendSaved (bool ok, const juce::String& filename, const juce::String& path, const juce::String& reason = {});

    FileChooserSlot& chooser;
    BridgeEventSink& sink;
    Places places;
    Writer write;
    // Dialog results and finished writes reach this object only while it exists.
    std::shared_ptr<ExportSaves*> self;
    // One, so that two saves over the same file never write it at once. Last: it goes first.
    WorkerThreads writer { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportSaves)
};
} // namespace tg
