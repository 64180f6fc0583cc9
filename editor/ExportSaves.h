#pragma once

#include "editor/BridgeProtocol.h"
#include "editor/ExportSlot.h"
#include "editor/FileChooserSlot.h"
#include "editor/FileWrites.h"
#include "editor/WorkerThreads.h"

#include <functional>
#include <memory>
#include <vector>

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
    before overwriting. A read-only file is refused (ok false, with the reason "read-only"),
    and so is an append-only one (the reason "append-only"). A cancelled or replaced dialog
    answers nothing.

    Every look into the folder a file goes to, and every write, runs on a worker thread, never
    on the message thread: a save over a large file with several names copies its old contents
    first, which may take long, and a folder on a mount that stopped answering holds whoever
    looks at it until it answers again. Saves onto one file system go one after another in the order
    chosen, so that two saves over one file never write it at once; a save stuck on a mount
    that stopped answering holds up only later saves onto that mount, and a save elsewhere
    lands at once. The answer follows on the message thread.

    Message thread only, apart from the writes. A dialog still open when this object goes is
    closed by the editor's chooser slot and writes nothing. A save the user chose, or a
    download the page handed over, is never dropped: one under way or still waiting for its
    file system when this object goes lands when that file system lets it, without an
    answer, since no page is left to tell (a download whose Downloads folder fails then asks
    no one, and is not written). */
class ExportSaves
{
public:
    struct Places
    {
        /** Where downloads may land, in the order to try them; asked on a worker, and the
            folders are looked at there. Empty: the desktop's Downloads folder. */
        std::function<std::vector<juce::File>()> downloads;
        std::function<juce::File()> dialogStart;  // empty: the Desktop, else the home folder
        PlaceFinder placeOf;                       // empty: this process's mount table
    };

    /** Writes a chosen file; the default is replaceFileWith. Runs on a worker thread. */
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
    using Bytes = std::shared_ptr<const juce::MemoryBlock>;
    using Owner = std::weak_ptr<ExportSaves*>;

    static void downloadTo (const std::vector<juce::File>& folders, const juce::String& name, const Bytes&, const Owner&);
    void askWhereToSave (const juce::String& title, const juce::String& name, Bytes bytes);
    void writeChosen (const juce::File& file, Bytes bytes);
    void sendSaved (bool ok, const juce::String& filename, const juce::String& path, const juce::String& reason = {});

    FileChooserSlot& chooser;
    BridgeEventSink& sink;
    Places places;
    Writer write;
    // Dialog results and finished writes reach this object only while it exists.
    std::shared_ptr<ExportSaves*> self;
    // One save at a time on a file system, so that two saves over one file never write it at
    // once; saves still waiting when this goes are written all the same. Last: it goes first.
    WorkerThreads writer { WorkerThreads::Bounds { 8, 1, true } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportSaves)
};
} // namespace tg
