// The accept text of one of the page's file inputs, as the web helper passes it on to the
// editor's dialog: whatever the page wrote, the dialog gets only "*." patterns whose extension
// holds no wildcard, list, quoting or path character and no space, each in both letter cases.

#include "FuzzHarness.h"
#include "editor/FileInputChooser.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Read as the editor reads the helper's frame, where the accept text arrives.
    const auto accept = tg::WebView::textOfField (std::string (reinterpret_cast<const char*> (data), size));
    const auto patterns = tg::chooserPatternsForAccept (accept);
    const auto list = juce::StringArray::fromTokens (patterns, ";", "");
    for (const auto& pattern : list)
    {
        TG_FUZZ_CHECK (pattern.startsWith ("*.") && pattern.length() > 2);
        const auto ext = pattern.substring (2);
        for (auto p = ext.getCharPointer(); ! p.isEmpty(); ++p)
            TG_FUZZ_CHECK (*p > ' ' && *p != 0x7f && ! juce::String ("*?/\\;,|\"'[]{}").containsChar (*p));
        TG_FUZZ_CHECK (list.contains ("*." + ext.toLowerCase()) && list.contains ("*." + ext.toUpperCase()));
    }

    for (const bool folder : { false, true })
    {
        const auto request = tg::chooserRequestForFileInput ({ folder, true, accept }, {});
        TG_FUZZ_CHECK (request.patterns == (folder ? juce::String() : patterns));
    }
    return 0;
}
