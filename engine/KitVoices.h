#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace tg
{
/** A pad's samples, never written once made, so that pads (and instances) playing the same sound
    hold it once. Only the message thread and the host's state threads make, copy or drop these;
    the audio thread only reads through a slot's pointer, so it never frees one. */
using SharedSamples = std::shared_ptr<const juce::AudioBuffer<float>>;

/** One pad sample, indexed by MIDI note. Guarded by the kit lock. */
struct KitSlot
{
    SharedSamples samples;     // a page's upload comes already scaled by its pad level
    double sampleRate = 0.0;   // 0 = none
    int chokeGroup = 0;        // 0 = none; the hi-hat pads share one group
    float gain = 1.0f;         // the level of a pad that shares its samples with pads at other levels

    bool isLoaded() const noexcept
    {
        return samples != nullptr && samples->getNumChannels() > 0 && samples->getNumSamples() >= 2 && sampleRate > 0.0;
    }
};

/** One sounding one-shot. Guarded by the kit lock. */
struct KitVoice
{
    int note = -1;           // -1 = free
    double position = 0.0;   // read position in the slot's samples
    int startOffset = 0;     // where the voice begins within its first block
    float gain = 0.0f;       // from the velocity
    float level = 1.0f;      // falls linearly to 0 while releasing
    bool releasing = false;
};

/** A note-on the processor saw, for the page. */
struct HitEvent
{
    int note = 0;
    int velocity = 0;      // 1..127
    bool played = false;   // the processor already sounds it
    double loopPosSec = -1.0;   // where the loop audition stood at the note (seconds of its source); negative: none played
};

/** 0.9 × ((v / 127)^exponent)^1.5 with v clamped to 1..127, in single precision. */
float velocityGain (int velocity, float exponent) noexcept;

/** The kit the page uploads, the voices that MIDI note-ons start, and the queue of note-ons
    waiting for the page.

    Slots and voices are guarded by the kit lock: the message thread enters it to swap samples,
    the audio thread only tries it. Buffers leave the lock before they are freed, so the audio
    thread never waits for a free. The loaded flags, the voicing switch and the curve are atomics
    for readers on any thread. The hit queue has one producer (process) and one consumer (popHits). */
class KitVoices
{
public:
    static constexpr int numSlots = 128;
    static constexpr int numVoices = 24;
    static constexpr int hitQueueSize = 64;   // one entry always stays empty: 63 can wait
    static constexpr int maxHitsPerPop = 16;
    static constexpr double chokeFadeSeconds = 0.03;
    static constexpr double minCurve = 0.25, maxCurve = 4.0;

    using Hits = std::array<HitEvent, maxHitsPerPop>;

    /** Message thread. Puts `samples`, played at `gain`, into the note's slot and hands back what
        the slot held, to be dropped by the caller outside the lock. A note outside 0..127 changes
        nothing and gets its own samples back. Voices on that note carry on in the new sample. */
    SharedSamples setSample (int note, SharedSamples samples, double rate, int chokeGroup, float gain = 1.0f);

    /** Message thread. Empties every slot (choke groups stay) and frees every voice. */
    void clear();

    /** Any thread, no lock. The curve is clamped to 0.25..4 before it is stored in single
        precision; a curve that is not a number counts as 1. The switch is stored first. */
    void setMidi (bool on, double curve) noexcept;
    bool isMidiOn() const noexcept { return midiOn.load(); }
    float getVelocityCurve() const noexcept { return curve.load(); }
    bool isSlotLoaded (int note) const noexcept;
    /** What the note's slot holds (its samples shared, not copied); an empty slot for a note
        outside 0..127. Message thread: it enters the kit lock only to copy a pointer. */
    KitSlot getSlot (int note) const;

    /** Message thread (the only consumer): moves up to 16 waiting hits, oldest first, into `out`. */
    int popHits (Hits& out) noexcept;

    /** Audio thread, allocates nothing and never waits. Starts voices for the block's note-ons
        (queueing each for the page when `queueHits`, with where the loop audition stood at its
        sample, given `loopPosition` at the block's start, negative while no loop plays), then
        adds every voice into the first `numOutputChannels` channels. With the lock busy no voice
        starts or renders, and the block's note-ons reach the queue as not played. */
    void process (juce::AudioBuffer<float>& buffer, int numOutputChannels, const juce::MidiBuffer& midi,
                  double sampleRate, bool queueHits, double loopPosition = -1.0) noexcept;

    /** A copy of the voices, taken under the lock. Message thread. */
    std::array<KitVoice, numVoices> getVoices() const;

    /** Held by the message thread only while samples are swapped; tests hold it to show a busy lock. */
    juce::CriticalSection& getLock() noexcept { return lock; }

private:
    void startVoice (int note, int velocity, int startOffset) noexcept;
    void renderVoices (juce::AudioBuffer<float>& buffer, int numOutputChannels, double sampleRate) noexcept;
    void queueHit (const HitEvent& hit) noexcept;

    std::array<KitSlot, numSlots> slots;      // kit lock
    std::array<KitVoice, numVoices> voices;   // kit lock
    mutable juce::CriticalSection lock;       // only ever try-locked by the audio thread
    std::array<std::atomic<bool>, numSlots> loaded {};
    std::atomic<bool> midiOn { true };
    std::atomic<float> curve { 1.0f };

    juce::AbstractFifo hitFifo { hitQueueSize };
    std::array<HitEvent, hitQueueSize> hits;
};
} // namespace tg
