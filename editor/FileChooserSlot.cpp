#include "editor/FileChooserSlot.h"

namespace tg
{
namespace
{
/** The framework reads several answers of the desktop's dialog by cutting its output at every
    ":" (and takes '"' for a quote), so a picked "Kick: hard.wav" comes back in pieces, each
    piece after a cut taken relative to the working folder. The dialog answers absolute paths
    of files that exist, which is enough to put the pieces back together. */
juce::Array<juce::File> rejoinCutPaths (const juce::Array<juce::File>& results, const juce::File& workingFolder)
{
    bool allExist = true;
    for (const auto& f : results)
        allExist = allExist && f.existsAsFile();
    if (allExist || results.isEmpty())
        return results;

    const auto firstFile = [] (const juce::StringArray& paths)
    {
        for (const auto& p : paths)
            if (juce::File (p).existsAsFile())
                return p;
        return juce::String();
    };

    // Every answer starts with an absolute path. A piece that is not a file of its own may
    // have come after a cut, written from the working folder (which may be "/", where an
    // absolute piece looks the same), so both readings are kept until one names a file.
    juce::StringArray answers, readings { results.getFirst().getFullPathName() };
    for (int i = 1; i < results.size(); ++i)
    {
        const auto& piece = results.getReference (i);
        if (const auto whole = firstFile (readings); whole.isNotEmpty())
        {
            answers.add (whole);
            readings = { piece.getFullPathName() };
            continue;
        }
        juce::StringArray texts { piece.getFullPathName() };
        if (! piece.existsAsFile() && piece.isAChildOf (workingFolder))
            texts.insert (0, piece.getRelativePathFrom (workingFolder));
        juce::StringArray longer;
        for (const auto& r : readings)
            for (const auto& t : texts)
                if (longer.size() < 16)
                    longer.add (r + ":" + t);
        readings = longer;
    }
    const auto last = firstFile (readings);
    answers.add (last.isNotEmpty() ? last : readings[0]);

    // A '"' in a name keeps the rest of the output in one piece: each answer in it ends where
    // what came so far is a file and the next one starts ("/…").
    juce::Array<juce::File> files;
    for (const auto& text : answers)
    {
        int start = 0;
        while (start < text.length())
        {
            int end = text.length();
            if (! juce::File (text.substring (start)).existsAsFile())
                for (int cut = text.indexOf (start, ":/"); cut >= 0; cut = text.indexOf (cut + 1, ":/"))
                    if (juce::File (text.substring (start, cut)).existsAsFile())
                    {
                        end = cut;
                        break;
                    }
            files.add (juce::File (text.substring (start, end)));
            start = end + 1;
        }
    }
    return files;
}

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
        const bool several = (request.flags & juce::FileBrowserComponent::canSelectMultipleItems) != 0;
        dialog->chooser->launchAsync (request.flags, [onClose = std::move (onClose), several] (const juce::FileChooser& chooser)
        {
            const auto results = chooser.getResults();
            onClose (several ? rejoinCutPaths (results, juce::File::getCurrentWorkingDirectory()) : results);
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

bool FileChooserSlot::open (Purpose purpose, const ChooserRequest& request, OnClose whenClosed, OnReplaced replaced)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (purpose == Purpose::pick && openNow == Purpose::save)
        return false;

    auto previousReplaced = std::exchange (onReplaced, {});
    const bool previousOpen = openNow.has_value();
    dialog.reset(); // closes the dialog still open, whose result now never arrives
    openNow.reset();
    onClose = {};
    if (previousOpen && previousReplaced)
        previousReplaced (purpose);

    const auto number = ++generation;
    openNow = purpose;
    onClose = std::move (whenClosed);
    onReplaced = std::move (replaced);
    dialog = launcher->launch (request, [this, number] (const Results& results)
    {
        // A dialog that reports after it was replaced is not the open one any more.
        if (number != generation || ! openNow.has_value())
            return;
        closed (results);
    });
    return true;
}

void FileChooserSlot::closePick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (openNow != Purpose::pick)
        return;
    ++generation; // whatever the closed dialog still reports is not this one's answer
    dialog.reset();
    closed ({});
}

void FileChooserSlot::closed (const Results& results)
{
    openNow.reset();
    onReplaced = {};
    if (auto owner = std::exchange (onClose, {}))
        owner (results);
}

std::optional<FileChooserSlot::Purpose> FileChooserSlot::openPurpose() const noexcept
{
    return openNow;
}
} // namespace tg
