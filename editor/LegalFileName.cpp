#include "editor/LegalFileName.h"

namespace tg
{
namespace
{
juce::String withoutControlCharacters (const juce::String& text)
{
    juce::String out;
    out.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= 0x20 && c != 0x7f && ! (c >= 0x80 && c < 0xa0))
            out += juce::String::charToString (c);
    }
    return out;
}

/** Cut characters off the end of the base, never out of the extension, until it fits. */
juce::String cutToBytes (const juce::String& name, int maxBytes)
{
    if ((int) name.getNumBytesAsUTF8() <= maxBytes)
        return name;
    const int dot = name.lastIndexOfChar ('.');
    // A long "extension" is part of the name, not a type to keep.
    const bool keepExtension = dot > 0 && name.length() - dot <= 16;
    auto base = keepExtension ? name.substring (0, dot) : name;
    const auto extension = keepExtension ? name.substring (dot) : juce::String();
    const int room = maxBytes - (int) extension.getNumBytesAsUTF8();
    while (base.isNotEmpty() && (int) base.getNumBytesAsUTF8() > room)
        base = base.dropLastCharacters (1);
    return base.trimEnd() + extension;
}

/** True for "" too. */
bool onlyDots (const juce::String& name)
{
    return name.containsOnly (".");
}
} // namespace

juce::String legalFileName (const juce::String& proposed, const juce::String& fallback)
{
    auto name = juce::File::createLegalFileName (withoutControlCharacters (proposed)).trim();
    name = cutToBytes (name, maxFileNameBytes);
    if (onlyDots (name))
        return fallback;
    return name;
}
} // namespace tg
