/*
 * Holds the two native 16-bit WAV writers to a shared JSON table of float-to-integer cases. It
 * then writes every 16-bit step, reads the file back with the WAV reader and writes it again.
 * sharedCases turns the table into RuleCase rows. samplesOfFile pulls the integers back out of the
 * written bytes. The writers array puts both writers behind one function type, so each test runs
 * the same checks over both in turn.
 */
#include <gtest/gtest.h>
#include "editor/WavCodec.h"
#include "editor/WavReader.h"
#include "engine/SavedKit.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

// The native 16-bit writers (a project's kit, the capture file) against the table of cases the
// page's writer is held to as well, and every value they can write read back and written again.
namespace
{
// One table row: a label used only in failure messages, the float handed to a writer, and the
// integer the file must hold for it.
struct RuleCase
{
    juce::String what;
    float sample;
    int written;
};

// JSON has no literals for NaN or the infinities, so the table spells them as strings. Plain
// numbers go through double to float. An unknown string records a failure without stopping the
// test, and the conversion below still runs.
float sampleOf (const juce::var& v)
{
    if (v.isString())
    {
        const auto text = v.toString();
        if (text == "NaN")
            return std::numeric_limits<float>::quiet_NaN();
        if (text == "Infinity")
            return std::numeric_limits<float>::infinity();
        if (text == "-Infinity")
            return -std::numeric_limits<float>::infinity();
        ADD_FAILURE() << "unknown sample " << text;
    }
    return (float) (double) v;
}

std::vector<RuleCase> sharedCases()
{
    // TG_SHARED_CASES_DIR is a build-time definition. A missing or unparsable file leaves no
    // "cases" array, so the list comes back empty, which the size check in the first test reports.
    const juce::File file (juce::String (TG_SHARED_CASES_DIR) + "/sixteen-bit-rule.json");
    const auto table = juce::JSON::parse (file.loadFileAsString());
    std::vector<RuleCase> cases;
    if (const auto* list = table.getProperty ("cases", {}).getArray())
        for (const auto& c : *list)
            cases.push_back ({ c.getProperty ("what", {}).toString(), sampleOf (c.getProperty ("sample", {})),
                               (int) c.getProperty ("written", {}) });
    return cases;
}

// Skips a fixed 44-byte header, so the writers must put the data right after a canonical
// RIFF/fmt/data header. Each pair is low byte first and read as signed: bytes 0x00 0x80 give
// 0x8000, which is -32768. A trailing odd byte fails the at + 2 <= size test and is dropped.
std::vector<std::int16_t> samplesOfFile (const std::uint8_t* file, std::size_t size)
{
    std::vector<std::int16_t> values;
    for (std::size_t at = 44; at + 2 <= size; at += 2)
        values.push_back ((std::int16_t) (std::uint16_t) (file[at] | (file[at + 1] << 8)));
    return values;
}

/** A native writer: one channel of samples to the bytes of its 16-bit file. */
struct Writer
{
    const char* name;
    std::function<std::vector<std::uint8_t> (const std::vector<float>&)> write;
};

const Writer writers[] = {
    { "a project's kit",
      [] (const std::vector<float>& samples)
      {
          // The kit writer takes a one-channel AudioBuffer and returns a MemoryBlock. This lambda
          // copies in and out so that both writers share the vector-to-bytes signature.
          juce::AudioBuffer<float> buffer (1, (int) samples.size());
          std::memcpy (buffer.getWritePointer (0), samples.data(), samples.size() * sizeof (float));
          const auto file = tg::writePcm16Wav (buffer, 44100.0);
          const auto* bytes = static_cast<const std::uint8_t*> (file.getData());
          return std::vector<std::uint8_t> (bytes, bytes + file.getSize());
      } },
    { "the capture file", [] (const std::vector<float>& samples) { return tg::writeCaptureWav ({ samples }, 44100.0); } },
};

/** Every value a 16-bit file may hold, as its reader gives it back. */
std::vector<float> everyStep()
{
    std::vector<float> steps;
    // k / 32768 for all 65536 integers: -32768 gives -1.0 and 32767 gives just under 1.0. Each
    // quotient is exact in a float, because 32768 is a power of two and k fits in the mantissa.
    for (int k = -32768; k <= 32767; ++k)
        steps.push_back ((float) k / 32768.0f);
    return steps;
}
} // namespace

TEST (SixteenBitRule, EveryNativeWriterWritesTheSharedTable)
{
    const auto cases = sharedCases();
    // Twenty rows is a floor that tells a table that failed to load apart from a real mismatch.
    ASSERT_GE (cases.size(), 20u) << "the shared table did not read";
    std::vector<float> samples;
    for (const auto& c : cases)
        samples.push_back (c.sample);

    for (const auto& writer : writers)
    {
        const auto file = writer.write (samples);
        const auto written = samplesOfFile (file.data(), file.size());
        ASSERT_EQ (written.size(), cases.size()) << writer.name;
        for (std::size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ (written[i], cases[i].written) << writer.name << ": " << cases[i].what;
    }
}

TEST (SixteenBitRule, WhatAWriterWritesReadsBackAndWritesAgainBitForBit)
{
    const auto steps = everyStep();
    for (const auto& writer : writers)
    {
        const auto first = writer.write (steps);
        const auto written = samplesOfFile (first.data(), first.size());
        ASSERT_EQ (written.size(), steps.size()) << writer.name;
        // -32768 is minus full scale, which every writer holds to -32767; every other step is kept.
        EXPECT_EQ (written.front(), -32767) << writer.name;
        // Index i stands for the integer i - 32768. The loop starts at 1 because step 0 is checked
        // above, and it stops at the first mismatch so that one fault cannot flood the output.
        for (std::size_t i = 1; i < steps.size(); ++i)
            if (written[i] != (int) i - 32768)
            {
                ADD_FAILURE() << writer.name << ": step " << (int) i - 32768 << " was written as " << written[i];
                break;
            }

        juce::AudioBuffer<float> read;
        double rate = 0.0;
        ASSERT_TRUE (tg::readWav (first.data(), first.size(), read, rate)) << writer.name;
        ASSERT_EQ (read.getNumSamples(), (int) steps.size()) << writer.name;
        EXPECT_EQ (rate, 44100.0) << writer.name;
        const float* back = read.getReadPointer (0);
        // memcmp compares bit patterns, so -0.0 against 0.0 would count as a difference. Step 0 is
        // skipped because it was written as -32767 and reads back as a different float.
        for (std::size_t i = 1; i < steps.size(); ++i)
            if (std::memcmp (&back[i], &steps[i], sizeof (float)) != 0)
            {
                ADD_FAILURE() << writer.name << ": step " << (int) i - 32768 << " read back as " << back[i];
                break;
            }

        // The whole file is compared byte for byte, header included, so the second write must
        // reproduce the sample rate and size fields as well as the data.
        const auto again = writer.write (std::vector<float> (back, back + read.getNumSamples()));
        EXPECT_TRUE (again == first) << writer.name << ": a file read and written again changed";
    }
}
