#pragma once

#include "editor/BridgeProtocol.h"
#include "editor/ExportSlot.h"
#include "editor/FileChooserSlot.h"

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
    before overwriting. A cancelled or replaced dialog answers nothing. Message thread only; a
    dialog still open when this object goes is closed by the editor's chooser slot and writes
    nothing. */
class ExportSaves
{
public:
    struct Places
    {
        std::function<juce::File()> downloads;    // empty: the desktop's Downloads folder
        std::function<juce::File()> dialogStart;  // empty: the Desktop, else the home folder
    };

    ExportSaves (FileChooserSlot&, BridgeEventSink&, Places);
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
    void sendSaved (bool ok, const juce::String& filename, const juce::String& path);

    FileChooserSlot& chooser;
    BridgeEventSink& sink;
    Places places;
    // Dialog results reach this object only while it exists.
    std::shared_ptr<ExportSaves*> self;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportSaves)
};
} // namespace tg
