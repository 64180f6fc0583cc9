#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <optional>

namespace tg
{
/** What one file dialog shows. */
struct ChooserRequest
{
    juce::String title;
    juce::File start;        // the folder it opens in (for a save: the proposed file)
    juce::String patterns;   // ";"-separated wildcards, empty for every file
    int flags = 0;           // juce::FileBrowserComponent flags
};

/** An open dialog. Destroying it closes the dialog, and its result never arrives. */
struct OpenDialog
{
    virtual ~OpenDialog() = default;
};

/** Opens file dialogs; tests hand in one that they answer themselves. */
struct DialogLauncher
{
    using Results = juce::Array<juce::File>;
    virtual ~DialogLauncher() = default;
    /** `onClose` runs once, on the message thread, with the chosen files (none on cancel). */
    virtual std::unique_ptr<OpenDialog> launch (const ChooserRequest&, std::function<void (const Results&)> onClose) = 0;
};

/** The framework's chooser: the desktop's own dialog (zenity or kdialog on Linux) where
    there is one, else the framework's. */
std::unique_ptr<DialogLauncher> makeFrameworkDialogLauncher();

/** The editor's one file chooser: every dialog the editor opens (sample picks, saves) goes
    through it, so at most one is open at a time. A save replaces whatever is open; a pick
    replaces another pick but never a save, which would lose the user's file. The owner of a
    replaced dialog hears who replaced it, and its result never arrives. Message thread only. */
class FileChooserSlot
{
public:
    enum class Purpose { pick, save };
    using Results = DialogLauncher::Results;
    using OnClose = std::function<void (const Results&)>;
    using OnReplaced = std::function<void (Purpose replacedBy)>;

    explicit FileChooserSlot (std::unique_ptr<DialogLauncher> launcher = makeFrameworkDialogLauncher());
    /** An open dialog closes with the slot; nobody is called. */
    ~FileChooserSlot();

    /** Opens a dialog. False, with nothing opened and nobody called, for a pick while a save is open. */
    bool open (Purpose, const ChooserRequest&, OnClose onClose, OnReplaced onReplaced = {});

    /** Closes an open pick as if the user had cancelled it: its owner hears that no files were
        chosen. A save stays open: it answers the user without the page. */
    void closePick();

    /** The purpose of the dialog that is open now, if one is. */
    std::optional<Purpose> openPurpose() const noexcept;

private:
    void closed (const Results&);

    std::unique_ptr<DialogLauncher> launcher;
    // A dialog that has answered is kept until the next one: it must not be destroyed
    // inside its own result callback.
    std::unique_ptr<OpenDialog> dialog;
    std::optional<Purpose> openNow;
    OnClose onClose;
    OnReplaced onReplaced;
    std::uint64_t generation = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileChooserSlot)
};
} // namespace tg
