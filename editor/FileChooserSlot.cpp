#include "editor/FileChooserSlot.h"

namespace tg
{
namespace
{
struct FrameworkDialog : OpenDialog
{
    // The framework's chooser kills its dialog process when destroyed and then never calls back.
    std::unique_ptr<juce::FileChooser> chooser;
};

struct FrameworkDialogLauncher : DialogLauncher
{
    std::unique_ptr<OpenDialog> launch (const ChooserRequest& request, std::function<void (const Results&)> onClose) override
    {
        auto dialog = std::make_unique<FrameworkDialog>();
        dialog->chooser = std::make_unique<juce::FileChooser> (request.title, request.start, request.patterns, true);
        const auto workingFolder = juce::File::getCurrentWorkingDirectory();
        dialog->chooser->launchAsync (request.flags, [onClose = std::move (onClose)] (const juce::FileChooser& chooser)
        {
            onClose (chooser.getResults());
        });
        // The desktop dialog is started from the start folder by moving the whole process
        // there; the dialog has started by now, and the host keeps its own working folder.
        workingFolder.setAsCurrentWorkingDirectory();
        return dialog;
    }
};
} // namespace

std::unique_ptr<DialogLauncher> makeFrameworkDialogLauncher()
{
    return std::make_unique<FrameworkDialogLauncher>();
}

FileChooserSlot::FileChooserSlot (std::unique_ptr<DialogLauncher> l) : launcher (std::move (l)) {}

FileChooserSlot::~FileChooserSlot()
{
    dialog.reset();
}

bool FileChooserSlot::open (Purpose purpose, const ChooserRequest& request, OnClose onClose, OnReplaced replaced)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (purpose == Purpose::pick && openNow == Purpose::save)
        return false;

    auto previousReplaced = std::exchange (onReplaced, {});
    const bool previousOpen = openNow.has_value();
    dialog.reset(); // closes the dialog still open, whose result now never arrives
    openNow.reset();
    if (previousOpen && previousReplaced)
        previousReplaced (purpose);

    const auto number = ++generation;
    openNow = purpose;
    onReplaced = std::move (replaced);
    dialog = launcher->launch (request, [this, number, onClose = std::move (onClose)] (const Results& results)
    {
        // A dialog that reports after it was replaced is not the open one any more.
        if (number != generation || ! openNow.has_value())
            return;
        openNow.reset();
        onReplaced = {};
        if (onClose)
            onClose (results);
    });
    return true;
}

std::optional<FileChooserSlot::Purpose> FileChooserSlot::openPurpose() const noexcept
{
    return openNow;
}
} // namespace tg
