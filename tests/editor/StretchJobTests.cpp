#include <gtest/gtest.h>
#include "editor/StretchJob.h"

#include <atomic>
#include <cmath>
#include <random>

namespace
{
// Bursts of decaying noise, 60 ms long, at the given times; silence between.
juce::AudioBuffer<float> bursts (int channels, int frames, double rate, const std::vector<double>& times)
{
    juce::AudioBuffer<float> audio (channels, frames);
    audio.clear();
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const int length = (int) (0.06 * rate);
    for (const double t : times)
    {
        const int start = (int) std::lround (t * rate);
        for (int i = 0; i < length && start + i < frames; ++i)
        {
            const float v = 0.8f * noise (random) * std::exp (-(float) i / (float) (0.02 * rate));
            for (int c = 0; c < channels; ++c)
                audio.setSample (c, start + i, c == 0 ? v : -v);
        }
    }
    return audio;
}

// Audio that never falls silent: a steady tone, or white noise, the same on both channels
// but for the sign of the second.
juce::AudioBuffer<float> steady (bool tone, int frames, double rate)
{
    juce::AudioBuffer<float> audio (2, frames);
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (int i = 0; i < frames; ++i)
    {
        const float v = tone ? 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate) : noise (random);
        audio.setSample (0, i, v);
        audio.setSample (1, i, -v);
    }
    return audio;
}

// The longest run of frames in which every channel is exactly zero.
int longestSilence (const juce::AudioBuffer<float>& audio, int from, int to)
{
    int longest = 0, run = 0;
    for (int i = from; i < to; ++i)
    {
        bool silent = true;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            silent = silent && audio.getSample (c, i) == 0.0f;
        run = silent ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest;
}

// The quietest stretch of `window` frames of the first channel, stepping by a quarter window.
double quietestWindow (const juce::AudioBuffer<float>& audio, int from, int to, int window)
{
    double quietest = 1.0e9;
    for (int at = from; at + window <= to; at += std::max (1, window / 4))
        quietest = std::min (quietest, (double) audio.getRMSLevel (0, at, window));
    return quietest;
}

// The output's last `tail` frames followed by its first `tail` frames: what a loop of it plays
// around its wrap.
juce::AudioBuffer<float> aroundTheWrap (const juce::AudioBuffer<float>& audio, int tail)
{
    juce::AudioBuffer<float> out (audio.getNumChannels(), 2 * tail);
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        out.copyFrom (c, 0, audio, c, audio.getNumSamples() - tail, tail);
        out.copyFrom (c, tail, audio, c, 0, tail);
    }
    return out;
}

// Level of the first channel in blocks of `block` frames.
std::vector<double> envelope (const juce::AudioBuffer<float>& audio, int block)
{
    std::vector<double> out ((size_t) (audio.getNumSamples() / block));
    for (size_t b = 0; b < out.size(); ++b)
        out[b] = audio.getRMSLevel (0, (int) b * block, block);
    return out;
}

// The shift, in blocks, that best lines the output's level up with the input's level
// stretched in time: a stream that is not aligned at its start shows here.
int bestShift (const std::vector<double>& input, const std::vector<double>& output, double ratio, int maxShift)
{
    int best = 0;
    double bestScore = -1.0;
    for (int shift = -maxShift; shift <= maxShift; ++shift)
    {
        double score = 0.0;
        for (size_t b = 0; b < output.size(); ++b)
        {
            const auto from = (long) std::lround (((double) b - shift) * ratio);
            if (from >= 0 && from < (long) input.size())
                score += output[b] * input[(size_t) from];
        }
        if (score > bestScore)
        {
            bestScore = score;
            best = shift;
        }
    }
    return best;
}
} // namespace

TEST (StretchJob, OutputLengthIsInputOverRatioRoundedHalfToEvenAndNeverZero)
{
    struct Case
    {
        int frames;
        double ratio;
        double expected;
    };
    const Case cases[] = {
        { 44100, 2.0, 22050 }, { 44100, 0.5, 88200 }, { 44100, 1.0, 44100 },
        { 5, 2.0, 2 },   // 2.5 goes to the even neighbour
        { 7, 2.0, 4 },   // 3.5 likewise
        { 1, 4.0, 1 },   // 0.25 would be no frame at all
        { 44100, 3.0, 14700 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tg::stretchOutputFrames (c.frames, c.ratio), c.expected) << c.frames << " / " << c.ratio;
}

TEST (StretchJob, ResultHasExactlyTheAskedLengthAndAtMostTwoChannels)
{
    struct Case
    {
        int channels;
        double rate;
        int inFrames;
        int outFrames;
        int expectedChannels;
    };
    const Case cases[] = {
        { 2, 44100.0, 44100, 22050, 2 }, { 2, 44100.0, 44100, 88200, 2 }, { 2, 44100.0, 44100, 44100, 2 },
        { 1, 48000.0, 48000, 36923, 1 }, { 3, 48000.0, 48000, 64000, 2 }, { 2, 96000.0, 100000, 25000, 2 },
        { 1, 384000.0, 400000, 100000, 1 }, { 1, 8000.0, 8000, 31999, 1 },
    };
    for (const auto& c : cases)
    {
        const auto input = bursts (c.channels, c.inFrames, c.rate, { 0.1, 0.5 });
        const auto out = tg::stretchToLength (input, c.rate, c.outFrames);
        ASSERT_TRUE (out.has_value());
        EXPECT_EQ (out->getNumSamples(), c.outFrames) << c.inFrames << " -> " << c.outFrames;
        EXPECT_EQ (out->getNumChannels(), c.expectedChannels);
        EXPECT_GT (out->getMagnitude (0, 0, out->getNumSamples()), 0.2f) << "the stretch lost the audio";
    }
}

TEST (StretchJob, TheStretchedStreamIsAlignedWithItsInput)
{
    const double rate = 44100.0;
    const int block = 88; // 2 ms
    const auto input = bursts (2, (int) (4 * rate), rate, { 0.25, 0.75, 1.25, 1.75, 2.25, 2.75, 3.25 });
    const auto inputLevel = envelope (input, block);
    for (const double ratio : { 0.5, 0.8, 1.25, 2.0 })
    {
        const auto out = tg::stretchToLength (input, rate, (int) tg::stretchOutputFrames (input.getNumSamples(), ratio));
        ASSERT_TRUE (out.has_value());
        // Within 10 ms: about what one analysis window of the stretcher may move a hit by.
        EXPECT_LE (std::abs (bestShift (inputLevel, envelope (*out, block), ratio, 50)), 5) << "ratio " << ratio;
    }
}

TEST (StretchJob, AHitAtTheVeryStartIsKeptAtEveryRatio)
{
    // The stretch library skips some input when a stream starts; the loop's downbeat must not go with it.
    const double rate = 48000.0;
    const auto input = bursts (1, (int) (2 * rate), rate, { 0.0, 1.0 });
    for (const double ratio : { 0.25, 0.5, 1.0, 2.0, 4.0 })
    {
        const auto out = tg::stretchToLength (input, rate, (int) tg::stretchOutputFrames (input.getNumSamples(), ratio));
        ASSERT_TRUE (out.has_value());
        EXPECT_GT (out->getMagnitude (0, 0, (int) (0.01 * rate)), 0.3f) << "ratio " << ratio;
    }
}

TEST (StretchJob, AnInputTooShortToPrimeTheStretcherGivesSilenceOfTheAskedLength)
{
    const auto input = bursts (1, 2000, 44100.0, { 0.0 });
    const auto out = tg::stretchToLength (input, 44100.0, 1000);
    ASSERT_TRUE (out.has_value());
    EXPECT_EQ (out->getNumSamples(), 1000);
    EXPECT_EQ (out->getMagnitude (0, 0, 1000), 0.0f);
}

TEST (StretchJob, ACancelledStretchGivesNothing)
{
    const auto input = bursts (2, 441000, 44100.0, { 0.5, 1.5 });
    std::atomic<bool> cancelled { true };
    EXPECT_FALSE (tg::stretchToLength (input, 44100.0, 220500, &cancelled).has_value());
}

TEST (StretchJob, SteadyAudioStaysSteadyToItsEndAndAcrossTheWrapAtEveryRatio)
{
    // The audition plays the stretch round and round: its end must not fall silent or dip, and
    // neither must the join from its end to its start, nor any stretch in between, at any ratio
    // a request may ask.
    for (const double rate : { 44100.0, 48000.0 })
        for (const bool tone : { true, false })
            for (const double ratio : { 0.25, 0.4, 0.5, 0.8, 1.0, 1.25, 2.0, 3.5, 4.0 })
            {
                const auto input = steady (tone, (int) (1.5 * rate), rate);
                const auto out = tg::stretchToLength (input, rate, (int) tg::stretchOutputFrames (input.getNumSamples(), ratio));
                ASSERT_TRUE (out.has_value());
                const int n = out->getNumSamples();
                const double level = out->getRMSLevel (0, 0, n);
                const int last20ms = (int) (0.02 * rate), window = (int) (0.005 * rate);
                const auto what = (tone ? std::string ("tone") : std::string ("noise")) + " at " + std::to_string ((int) rate)
                                  + " Hz, ratio " + std::to_string (ratio);

                EXPECT_GT (level, 0.2) << what;
                EXPECT_LE (longestSilence (*out, 0, n), 2) << what;
                EXPECT_GT (out->getRMSLevel (0, n - last20ms, last20ms), 0.7 * level) << what << ": the last 20 ms";
                EXPECT_GT (quietestWindow (*out, 0, n, window), 0.5 * level) << what << ": a gap in the stream";

                const auto wrap = aroundTheWrap (*out, last20ms);
                EXPECT_LE (longestSilence (wrap, 0, wrap.getNumSamples()), 2) << what << ": across the wrap";
                EXPECT_GT (quietestWindow (wrap, 0, wrap.getNumSamples(), window), 0.5 * level) << what << ": across the wrap";
            }
}
