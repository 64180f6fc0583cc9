#include "editor/FileInputChooser.h"
#include "editor/PathText.h"
#include "editor/SampleEntries.h"

#include <sys/stat.h>

namespace tg
{
namespace
{
/** Extensions of the media types the page's inputs accept; "audio/*" stands for all of them. */
const std::pair<const char*, const char*> extensionsOfType[] = {
    { "audio/midi", "mid midi" }, { "audio/x-midi", "mid midi" }, { "audio/mid", "mid midi" },
    { "audio/wav", "wav" }, { "audio/wave", "wav" }, { "audio/x-wav", "wav" },
    { "audio/aiff", "aif aiff" }, { "audio/x-aiff", "aif aiff" }, { "audio/flac", "flac" },
    { "audio/mpeg", "mp3" }, { "audio/mp3", "mp3" }, { "audio/ogg", "ogg" },
    { "audio/mp4", "m4a" }, { "audio/x-m4a", "m4a" },
};

/** Wildcard, list, quoting and path characters, and spaces (which separate a dialog's
    patterns), would change what the dialog's filter means. */
bool isPlainExtension (const juce::String& ext)
{
    for (auto p = ext.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p == 0x7f || juce::String ("*?/\\;,|\"'[]{}").containsChar (*p))
            return false;
    return true;
}

/** The extensions a token of an accept text stands for; nullopt when it is not known. */
std::optional<juce::StringArray> extensionsFor (const juce::String& token)
{
    if (token.startsWithChar ('.'))
    {
        const auto ext = token.substring (1);
        if (ext.isEmpty() || ! isPlainExtension (ext))
            return std::nullopt;
        return juce::StringArray { ext };
    }
    const auto type = token.toLowerCase();
    if (type == "audio/*")
        return audioExtensions;
    for (const auto& [name, extensions] : extensionsOfType)
        if (type == name)
            return juce::StringArray::fromTokens (extensions, " ", "");
    return std::nullopt;
}
} // namespace

juce::String chooserPatternsForAccept (const juce::String& accept)
{
    juce::StringArray patterns;
    for (const auto& raw : juce::StringArray::fromTokens (accept, ",", ""))
    {
        const auto token = raw.trim();
        if (token.isEmpty())
            continue;
        const auto extensions = extensionsFor (token);
        if (! extensions.has_value())
            return {};
        for (const auto& ext : *extensions)
        {
            patterns.addIfNotAlreadyThere ("*." + ext.toLowerCase());
            patterns.addIfNotAlreadyThere ("*." + ext.toUpperCase());
        }
    }
    return patterns.joinIntoString (";");
}

ChooserRequest chooserRequestForFileInput (const WebView::FileInputRequest& request, const juce::File& start)
{
    using Flags = juce::FileBrowserComponent::FileChooserFlags;
    ChooserRequest r;
    r.start = start;
    if (request.folder)
    {
        r.title = "Choose a folder";
        r.flags = Flags::openMode | Flags::canSelectDirectories;
        return r;
    }
    r.title = request.multiple ? "Choose files" : "Choose a file";
    r.patterns = chooserPatternsForAccept (request.accept);
    r.flags = Flags::openMode | Flags::canSelectFiles | (request.multiple ? Flags::canSelectMultipleItems : 0);
    return r;
}

void chooseForFileInput (FileChooserSlot& chooser, const WebView::FileInputRequest& request, const juce::File& start,
                         WebView::FileInputAnswer answer)
{
    const bool folder = request.folder;
    auto shared = std::make_shared<WebView::FileInputAnswer> (std::move (answer));
    const bool opened = chooser.open (
        FileChooserSlot::Purpose::pick, chooserRequestForFileInput (request, start),
        [shared, folder] (const FileChooserSlot::Results& results)
        {
            // The chooser's answers as the bytes it handed over: a name need not be UTF-8, and
            // the web engine takes the bytes as they are.
            juce::StringArray paths;
            for (const auto& f : results)
            {
                const auto path = bytesOf (f.getFullPathName());
                struct stat st {};
                if (! path.empty() && path[0] == '/' && ::stat (path.c_str(), &st) == 0 && (folder ? S_ISDIR (st.st_mode) : ! S_ISDIR (st.st_mode)))
                    paths.add (f.getFullPathName());
            }
            if (folder)
                paths.removeRange (1, paths.size());
            (*shared) (paths);
        },
        [shared] (FileChooserSlot::Purpose) { (*shared) ({}); });
    if (! opened)
        (*shared) ({}); // a save dialog is open: the choice gives way instead of losing the user's save
}
} // namespace tg
