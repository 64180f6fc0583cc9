#pragma once

#include "editor/FileChooserSlot.h"
#include "editor/web/WebView.h"

namespace tg
{
/** Desktop-dialog wildcards for a file input's accept text (".mid,.midi,audio/midi"): each
    extension in small and capital letters, since desktop dialogs filter with letter case.
    Empty, so that every file shows, when the text is empty or names a type with no known
    extensions: hiding a file the page would take is worse than showing too many. */
juce::String chooserPatternsForAccept (const juce::String& accept);

/** The dialog for one of the page's file inputs, starting in `start`. */
ChooserRequest chooserRequestForFileInput (const WebView::FileInputRequest& request, const juce::File& start);

/** Opens that dialog in the editor's one file chooser as a pick. `answer` gets the chosen
    files, or the chosen folder (the web engine lists the files in it), or nothing when the
    user cancels, when another dialog takes the chooser's place, or when a save is open. */
void chooseForFileInput (FileChooserSlot& chooser, const WebView::FileInputRequest& request, const juce::File& start,
                         WebView::FileInputAnswer answer);
} // namespace tg
