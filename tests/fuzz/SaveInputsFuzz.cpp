// What the page hands the native side for saving and drags: a proposed file name, an export's
// base64 bytes and a WAV's first bytes, plus the two texts that come from the user's own
// system when a save or a chooser starts (the user-dirs file, a path turned into a drop address).
// The first byte picks the reader; the rest is its input.

#include "FuzzHarness.h"
#include "editor/Base64Bytes.h"
#include "editor/DragFiles.h"
#include "editor/ExportSlot.h"
#include "editor/LegalFileName.h"
#include "editor/UserDirs.h"
#include "editor/WavReader.h"

#include <cstdint>

namespace
{
juce::String asText (const std::uint8_t* data, std::size_t size)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
}

void checkFileName (const juce::String& proposed)
{
    const auto name = tg::legalFileName (proposed, "groove.mid");
    TG_FUZZ_CHECK (name.isNotEmpty() && name != "." && name != "..");
    TG_FUZZ_CHECK (! name.containsAnyOf ("/\\") && name.trim() == name);
    TG_FUZZ_CHECK ((int) name.getNumBytesAsUTF8() <= tg::maxFileNameBytes);
    for (auto c : name)
        TG_FUZZ_CHECK (c >= 0x20 && c != 0x7f);
    TG_FUZZ_CHECK (tg::legalFileName (name, "groove.mid") == name);
}

void checkExportBytes (const juce::String& base64)
{
    constexpr std::size_t cap = 1024;
    if (const auto bytes = tg::decodeExport (base64, cap))
        TG_FUZZ_CHECK (bytes->getSize() > 0 && bytes->getSize() <= cap);

    juce::MemoryBlock chunks ("xy", 2);
    const auto before = chunks;
    if (! tg::appendBase64 (base64, chunks, cap))
        TG_FUZZ_CHECK (chunks == before);
    TG_FUZZ_CHECK (chunks.getSize() <= cap);
}

void checkWavHeaders (const std::uint8_t* data, std::size_t size)
{
    tg::WavShape whole;
    const auto probe = tg::probeWav (data, size, size, whole);
    TG_FUZZ_CHECK (probe != tg::WavProbe::needsMore);

    juce::AudioBuffer<float> buffer;
    double rate = 0.0;
    const bool read = tg::readWav (data, size, buffer, rate);
    TG_FUZZ_CHECK (read == (probe == tg::WavProbe::readable));
    if (read)
        TG_FUZZ_CHECK (buffer.getNumChannels() == whole.channels && buffer.getNumSamples() == whole.frames
                       && rate == whole.sampleRate);

    // A shorter prefix of the same file never contradicts what the whole file says.
    tg::WavShape part;
    const auto partial = tg::probeWav (data, size / 2, size, part);
    if (partial != tg::WavProbe::needsMore)
        TG_FUZZ_CHECK (partial == probe);
}

void checkUserDirs (const juce::String& text)
{
    const juce::File home ("/home/someone");
    if (const auto folder = tg::userDirFromUserDirs (text, "XDG_MUSIC_DIR", home))
        TG_FUZZ_CHECK (folder->getFullPathName().startsWithChar ('/'));
}

void checkFileAddress (const juce::String& path)
{
    // A drag file is always a legal name inside a drag subfolder.
    const juce::File folder ("/run/user/1000/thimble-drag/1");
    const auto file = tg::fileInFolder (folder, tg::legalFileName (path, "groove.mid"));
    TG_FUZZ_CHECK (file.getParentDirectory() == folder);
    const auto address = tg::fileAddress (file);
    TG_FUZZ_CHECK (address.startsWith ("file:///"));
    for (auto c : address.substring (7))
        TG_FUZZ_CHECK (juce::CharacterFunctions::isLetterOrDigit (c) ? c < 0x80 : juce::String ("-._~/%").containsChar (c));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto* input = data + 1;
    const auto inputSize = size - 1;
    switch (data[0] % 5)
    {
        case 0: checkFileName (asText (input, inputSize)); break;
        case 1: checkExportBytes (asText (input, inputSize)); break;
        case 2: checkWavHeaders (input, inputSize); break;
        case 3: checkUserDirs (asText (input, inputSize)); break;
        default: checkFileAddress (asText (input, inputSize)); break;
    }
    return 0;
}
