#include <gtest/gtest.h>
#include "support/KitFixtures.h"
#include "support/RecordingSink.h"
#include "support/WavFixtures.h"
#include "editor/MessageDispatcher.h"
#include "engine/EmbeddedOneShots.h"

#include <cmath>
#include <cstring>
#include <limits>

// Whatever a project, the page or an audition hands the processor, what it adds to the host's
// buffer is finite and no louder than full scale per sound: an infinite or absurd value would
// poison the host's mix and every plug-in after it.
using namespace tg;
using namespace tg::test;

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// A kit voice at velocity 127 on the plain curve adds at most this times full scale (to within
// single-precision rounding).
constexpr float loudestVoice = 0.9f * 1.000001f;

/** A 32-bit float WAV, one channel at 44100 Hz, holding `pattern` over and over for `frames` frames. */
juce::MemoryBlock floatWav (const std::vector<float>& pattern, int frames, bool extensible = false)
{
    std::vector<std::uint8_t> data;
    for (int i = 0; i < frames; ++i)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &pattern[(size_t) i % pattern.size()], sizeof bits);
        putLE (data, bits, 4);
    }
    const auto format = extensible ? extensibleFmtBody (3, 1, 44100, 32) : fmtBody (3, 1, 44100, 32);
    const auto file = riffFile ({ chunk ("fmt ", format), chunk ("data", data) });
    return juce::MemoryBlock (file.data(), file.size());
}

struct AbsurdFile
{
    const char* what;
    juce::MemoryBlock wav;
};

/** Files no writer of ours makes: the page and a project's kit keep 16-bit samples. */
std::vector<AbsurdFile> absurdFiles()
{
    return {
        { "a float file holding 3e38", floatWav ({ 3.0e38f, -3.0e38f, 3.0e38f }, 4000) },
        { "a float file holding infinities", floatWav ({ inf, -inf, 0.5f }, 4000) },
        { "a float file holding not-a-numbers among 3e38", floatWav ({ notANumber, 3.0e38f }, 4000) },
        { "an extensible float file holding -3e38", floatWav ({ -3.0e38f }, 4000, true) },
        { "a float file a million times full scale", floatWav ({ 1.0e6f, -1.0e6f, 0.0f }, 4000) },
        { "a float file just beyond full scale", floatWav ({ 1.5f, -1.5f }, 4000) },
    };
}

struct Loudness
{
    bool finite = true;
    float peak = 0.0f;
};

/** Two notes at velocity 127 in the first block, then blocks of silence: what the processor added. */
Loudness playTwoNotes (ThimbleGrooveProcessor& p, int first, int second, int blocks = 20)
{
    Loudness heard;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buffer (2, kitBlock);
        buffer.clear();
        juce::MidiBuffer midi;
        if (b == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (10, first, (juce::uint8) 127), 3);
            midi.addEvent (juce::MidiMessage::noteOn (10, second, (juce::uint8) 127), 3);
        }
        p.processBlock (buffer, midi);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = buffer.getSample (c, i);
                heard.finite = heard.finite && std::isfinite (x);
                if (std::isfinite (x))
                    heard.peak = std::max (heard.peak, std::abs (x));
            }
    }
    return heard;
}

juce::String base64Of (const juce::MemoryBlock& bytes)
{
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
}

/** The loudest of these built-in sounds. */
template <typename Names>
juce::String loudestOf (const Names& names)
{
    juce::String name;
    float loudest = 0.0f;
    for (const char* candidate : names)
    {
        const auto resource = findEmbeddedResource (candidate);
        juce::AudioBuffer<float> audio;
        double rate = 0.0;
        if (resource && readWav (resource->data.data(), resource->data.size(), audio, rate))
            if (const float peak = audio.getMagnitude (0, audio.getNumSamples()); peak > loudest)
            {
                loudest = peak;
                name = candidate;
            }
    }
    return name;
}
} // namespace

TEST (HostAudioBounds, ACraftedProjectPlaysNothingBeyondTheKitsGain)
{
    struct Case
    {
        juce::String what;
        juce::MemoryBlock blob;
    };
    std::vector<Case> cases;
    for (const auto& file : absurdFiles())
        cases.push_back ({ file.what, craftedProject ({ file.wav }, { { 36, 0 }, { 38, 0 } }) });
    // The largest level a project may name a built-in sound at, on the loudest of them.
    const auto oneShot = loudestOf (builtInOneShotNames), demoLoop = loudestOf (builtInDemoLoopNames);
    ASSERT_TRUE (oneShot.isNotEmpty() && demoLoop.isNotEmpty());
    cases.push_back ({ "a one-shot at the largest level",
                       craftedProject ({}, { { 36, -1, oneShot.toRawUTF8(), 16.0 }, { 38, -1, oneShot.toRawUTF8(), 16.0, 2 } }) });
    cases.push_back ({ "a demo loop at the largest level",
                       craftedProject ({}, { { 36, -1, demoLoop.toRawUTF8(), 16.0 }, { 38, -1, demoLoop.toRawUTF8(), 16.0 } }) });

    for (const auto& c : cases)
    {
        auto p = reopened (c.blob);
        const auto heard = playTwoNotes (*p, 36, 38);
        EXPECT_TRUE (heard.finite) << c.what;
        EXPECT_LE (heard.peak, 2.0f * loudestVoice) << c.what;
    }
}

TEST (HostAudioBounds, APageUploadPlaysNothingBeyondTheKitsGain)
{
    for (const auto& file : absurdFiles())
    {
        auto p = makeProcessor();
        p->prepareToPlay (kitHostRate, kitBlock);
        upload (*p, { { 36, base64Of (file.wav) }, { 38, base64Of (file.wav) } });
        const auto heard = playTwoNotes (*p, 36, 38);
        EXPECT_TRUE (heard.finite) << file.what;
        EXPECT_LE (heard.peak, 2.0f * loudestVoice) << file.what;
        // Held to full scale, not silenced: what the file says loudly still sounds loud.
        EXPECT_GT (heard.peak, 0.5f) << file.what;
    }
}

TEST (HostAudioBounds, AnAuditionFromThePageAddsNothingBeyondFullScale)
{
    for (const auto& file : absurdFiles())
    {
        auto p = makeProcessor();
        p->prepareToPlay (kitHostRate, kitBlock);
        RecordingSink sink;
        MessageDispatcher::Services services;
        services.decodeWav = decodeWavBase64;
        MessageDispatcher dispatcher (*p, sink, services);
        const auto send = [&] (juce::var message) { dispatcher.handleNativeMessage (message); };
        const auto message = [] (const char* type, std::initializer_list<std::pair<const char*, juce::var>> fields)
        {
            auto* object = new juce::DynamicObject();
            object->setProperty ("type", type);
            for (const auto& [name, value] : fields)
                object->setProperty (name, value);
            return juce::var (object);
        };
        // A loop and a one-shot at once, each the file: at most full scale each.
        send (message ("previewBuffer", { { "base64", base64Of (file.wav) }, { "loopEndSec", 0.0 } }));
        send (message ("previewPlay", { { "offsetSec", 0.0 } }));
        send (message ("previewShot", { { "base64", base64Of (file.wav) }, { "fromSec", 0.0 } }));

        Loudness heard;
        for (int b = 0; b < 20; ++b)
        {
            juce::AudioBuffer<float> buffer (2, kitBlock);
            buffer.clear();
            juce::MidiBuffer none;
            p->processBlock (buffer, none);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kitBlock; ++i)
                {
                    const float x = buffer.getSample (c, i);
                    heard.finite = heard.finite && std::isfinite (x);
                    if (std::isfinite (x))
                        heard.peak = std::max (heard.peak, std::abs (x));
                }
        }
        EXPECT_TRUE (heard.finite) << file.what;
        EXPECT_LE (heard.peak, 2.0f) << file.what;
        EXPECT_GT (heard.peak, 0.5f) << file.what;
    }
}
