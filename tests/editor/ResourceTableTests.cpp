/*
 * Checks the table of embedded resources that the BinaryData code exposes. The first tests require
 * four things: each entry's identifier is derived from its original file name, no two entries
 * share a name, each identifier yields bytes, and lookups by anything else miss and reset the size
 * to zero. Later tests check that tg::findEmbeddedResource finds each entry by its exact,
 * case-sensitive file name, with the same bytes and the MIME type from mimeTypeForFile. They also
 * check that every embedded WAV decodes as mono 16-bit integer audio at 44100 Hz.
 */
#include <gtest/gtest.h>
#include "editor/ResourceProvider.h"

#include <BinaryData.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <cstring>
#include <set>

namespace
{
// The identifier a file name gets: dots and spaces become underscores, other characters
// outside letters, digits and "_" are dropped, and a leading digit is guarded by "_".
std::string identifierFor (const std::string& fileName)
{
    // Built one character at a time: "plugin.html" gives "plugin_html", "Snare 2.wav" gives
    // "Snare_2_wav", and "808 kick.wav" gives "808_kick_wav", which the guard below turns into
    // "_808_kick_wav".
    std::string id;
    for (char c : fileName)
    {
        if (c == '.' || c == ' ')
            id += '_';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            id += c;
    }
    // The emptiness check covers names whose characters are all dropped, so there is no first
    // character to test.
    if (! id.empty() && id[0] >= '0' && id[0] <= '9')
        id = "_" + id;
    return id;
}
} // namespace

TEST (ResourceTable, EveryEntryHasItsIdentifierAUniqueNameAndItsBytes)
{
    ASSERT_GT (BinaryData::namedResourceListSize, 0);
    std::set<std::string> names;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        // namedResourceList holds identifiers, and the original file name is looked up from each
        // one.
        const std::string id = BinaryData::namedResourceList[i];
        const char* name = BinaryData::getNamedResourceOriginalFilename (id.c_str());
        ASSERT_NE (name, nullptr) << id;
        SCOPED_TRACE (name);
        // Two names can reduce to one identifier; the later one then carries a number.
        EXPECT_EQ (id.rfind (identifierFor (name), 0), 0u);
        // std::set::insert reports false in .second for a name already present, which fails this
        // check.
        EXPECT_TRUE (names.insert (name).second) << "a second file of this name could never be served";
        // Starting at -1 lets the later check prove that getNamedResource wrote the size.
        int size = -1;
        const char* data = BinaryData::getNamedResource (id.c_str(), size);
        EXPECT_NE (data, nullptr);
        EXPECT_GE (size, 0);
    }
}

TEST (ResourceTable, RootDocumentIsEmbedded)
{
    int size = 0;
    // "plugin_html" is the identifier that identifierFor gives for "plugin.html".
    const char* data = BinaryData::getNamedResource ("plugin_html", size);
    ASSERT_NE (data, nullptr);
    // More than 15 bytes, so the 15-byte prefix compared next lies inside the data.
    ASSERT_GT (size, 15);
    // The doctype is compared ignoring case, so "<!DOCTYPE html>" passes as well.
    EXPECT_TRUE (juce::String (data, 15).equalsIgnoreCase ("<!doctype html>"));
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("plugin_html"), "plugin.html");
}

TEST (ResourceTable, NamesThatAreNotIdentifiersFindNothing)
{
    // Misses are a file name with its dot, an identifier in the wrong letter case, an unknown
    // identifier, and the empty string.
    const char* misses[] = { "plugin.html", "Plugin_html", "no_such_entry", "" };
    for (const char* id : misses)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (id), nullptr);
        if (std::strcmp (id, "plugin.html") == 0)
            continue; // a file name is only guaranteed a miss by the name lookup
        // Starting at 7 lets the check that follows prove that a miss resets the size to 0.
        int size = 7;
        EXPECT_EQ (BinaryData::getNamedResource (id, size), nullptr);
        EXPECT_EQ (size, 0);
    }
    int size = 7;
    // A null identifier must also miss and zero the size.
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (ResourceTable, EveryEntryIsFoundByItsFileNameWithItsOwnBytes)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* id = BinaryData::namedResourceList[i];
        const juce::String name (BinaryData::getNamedResourceOriginalFilename (id));
        SCOPED_TRACE (name);
        // findEmbeddedResource takes the original file name, not the identifier.
        const auto found = tg::findEmbeddedResource (name);
        ASSERT_TRUE (found.has_value());
        int size = 0;
        const char* data = BinaryData::getNamedResource (id, size);
        // Sizes are compared first so that memcmp reads within both buffers; a size of 0 skips
        // memcmp entirely.
        ASSERT_EQ (found->data.size(), (size_t) size);
        EXPECT_TRUE (size == 0 || std::memcmp (found->data.data(), data, (size_t) size) == 0);
        EXPECT_EQ (found->mimeType, tg::mimeTypeForFile (name));
        // The lookup is case-sensitive: the upper-cased name may be found only when upper-casing
        // leaves the name unchanged.
        EXPECT_FALSE (tg::findEmbeddedResource (name.toUpperCase()).has_value() && name != name.toUpperCase());
    }
}

TEST (ResourceTable, EmbeddedWavFilesAreMono16BitAt44100)
{
    juce::WavAudioFormat wav;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const char* id = BinaryData::namedResourceList[i];
        const juce::String name (BinaryData::getNamedResourceOriginalFilename (id));
        if (! name.endsWith (".wav"))
            continue;
        SCOPED_TRACE (name);
        int size = 0;
        const char* data = BinaryData::getNamedResource (id, size);
        // createReaderFor returns null when the bytes are not a readable WAV, and that fails the
        // next assertion.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->bitsPerSample, 16u);
        EXPECT_FALSE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_GT (reader->lengthInSamples, 0);
    }
}
