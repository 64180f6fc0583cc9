/*
 * Plays the uploaded kit: one slot of shared samples per MIDI note, and a fixed pool of voices
 * that note-ons start and the audio thread mixes into its buffer. The message thread changes slots
 * and voices under the kit lock. process() only try-locks it, so a busy lock costs one block of
 * sound but never a wait. Note-ons also go to a single-producer, single-consumer queue that
 * popHits() empties for the page. A voice reads its slot with linear interpolation at the ratio of
 * the two rates, and a choke fades it out.
 */
#include "engine/KitVoices.h"

#include <algorithm>
#include <cmath>

namespace tg
{
float velocityGain (int velocity, float exponent) noexcept
{
    const float v = (float) juce::jlimit (1, 127, velocity) / 127.0f;
    // At velocity 64 with exponent 1: v ≈ 0.504, and 0.504^1.5 ≈ 0.358, so the gain is × 0.9 ≈
    // 0.322. Velocity 127 always gives 0.9.
    return 0.9f * std::pow (std::pow (v, exponent), 1.5f);
}

SharedSamples KitVoices::setSample (int note, SharedSamples samples, double rate, int chokeGroup, float gain)
{
    if (note < 0 || note >= numSlots)
        return samples;
    {
        const juce::ScopedLock sl (lock);
        auto& slot = slots[(size_t) note];
        // The swap leaves the slot's previous samples in `samples`, so they are returned and
        // released by the caller after the lock is left.
        std::swap (slot.samples, samples);
        // A rate that is not finite becomes 0, which makes the slot count as not loaded. A gain
        // that is not finite plays silently.
        slot.sampleRate = std::isfinite (rate) ? rate : 0.0;
        slot.chokeGroup = chokeGroup;
        slot.gain = std::isfinite (gain) ? gain : 0.0f;
        // The atomic flag mirrors isLoaded(), so isSlotLoaded() can answer without the lock.
        loaded[(size_t) note].store (slot.isLoaded());
    }
    return samples;
}

void KitVoices::clear()
{
    // Swapping empty pointers in under the lock allocates nothing; the samples are dropped
    // when `old` goes, after the lock is left.
    std::vector<SharedSamples> old ((size_t) numSlots);
    {
        const juce::ScopedLock sl (lock);
        for (size_t n = 0; n < slots.size(); ++n)
        {
            loaded[n].store (false);
            std::swap (slots[n].samples, old[n]);
            slots[n].sampleRate = 0.0;
            // The choke group is not reset here.
            slots[n].gain = 1.0f;
        }
        voices.fill (KitVoice{});
    }
}

void KitVoices::setMidi (bool on, double newCurve) noexcept
{
    midiOn.store (on);
    // For example, a curve of 10 is stored as 4, and 0.1 is stored as 0.25.
    curve.store (std::isnan (newCurve) ? 1.0f : (float) juce::jlimit (minCurve, maxCurve, newCurve));
}

bool KitVoices::isSlotLoaded (int note) const noexcept
{
    return note >= 0 && note < numSlots && loaded[(size_t) note].load();
}

KitSlot KitVoices::getSlot (int note) const
{
    if (note < 0 || note >= numSlots)
        return {};
    const juce::ScopedLock sl (lock);
    return slots[(size_t) note];
}

int KitVoices::popHits (Hits& out) noexcept
{
    // When 20 hits are waiting, 16 are moved and 4 stay for the next call. The second block is
    // used only where the ring wraps around.
    const auto scope = hitFifo.read (std::min (hitFifo.getNumReady(), maxHitsPerPop));
    int count = 0;
    for (int i = 0; i < scope.blockSize1; ++i)
        out[(size_t) count++] = hits[(size_t) (scope.startIndex1 + i)];
    for (int i = 0; i < scope.blockSize2; ++i)
        out[(size_t) count++] = hits[(size_t) (scope.startIndex2 + i)];
    return count;
}

void KitVoices::queueHit (const HitEvent& hit) noexcept
{
    // A full queue drops the newest hit; the sound does not depend on it.
    const auto scope = hitFifo.write (1);
    // When the queue is full, both block sizes are 0 and the hit is dropped.
    if (scope.blockSize1 > 0)
        hits[(size_t) scope.startIndex1] = hit;
    else if (scope.blockSize2 > 0)
        hits[(size_t) scope.startIndex2] = hit;
}

std::array<KitVoice, KitVoices::numVoices> KitVoices::getVoices() const
{
    const juce::ScopedLock sl (lock);
    return voices;
}

void KitVoices::process (juce::AudioBuffer<float>& buffer, int numOutputChannels, const juce::MidiBuffer& midi,
                         double sampleRate, bool queueHits, double loopPosition) noexcept
{
    const juce::ScopedTryLock stl (lock);
    // When the message thread holds the lock, no voice starts or renders this block.
    const bool canVoice = stl.isLocked() && sampleRate > 0.0;
    const int numSamples = buffer.getNumSamples();

    if (midiOn.load())
    {
        for (const auto event : midi)
        {
            if (event.numBytes < 3)
                continue;
            const auto* data = event.data;
            // Note-ons with a velocity only; note-offs never stop a one-shot. Bytes of 128 and
            // above are no MIDI data and would index past the slots.
            if ((data[0] & 0xf0) != 0x90 || data[1] >= 0x80 || data[2] == 0 || data[2] >= 0x80)
                continue;
            const int note = data[1];
            const int velocity = data[2];
            const bool played = canVoice && slots[(size_t) note].isLoaded();
            // Event positions are clamped into the block: position 600 in a 512-sample block
            // starts at 511, and an empty block starts at 0.
            const int at = juce::jlimit (0, std::max (numSamples - 1, 0), event.samplePosition);

            // The loop's seconds pass at one a second of output, whatever the rates.
            if (queueHits)
                queueHit ({ note, velocity, played,
                            loopPosition >= 0.0 && std::isfinite (loopPosition) && sampleRate > 0.0 ? loopPosition + at / sampleRate : -1.0 });
            if (played)
                startVoice (note, velocity, at);
        }
    }

    if (canVoice)
        renderVoices (buffer, std::min (numOutputChannels, buffer.getNumChannels()), sampleRate);
}

void KitVoices::startVoice (int note, int velocity, int startOffset) noexcept
{
    int chosen = -1;
    // Voices are chosen in three passes: a voice already on this note and not releasing, then a
    // free voice, then the one with the largest read position (the lowest index wins a tie).
    for (int i = 0; i < numVoices && chosen < 0; ++i)
        if (voices[(size_t) i].note == note && ! voices[(size_t) i].releasing)
            chosen = i;   // a repeated note restarts its voice instead of stacking another
    for (int i = 0; i < numVoices && chosen < 0; ++i)
        if (voices[(size_t) i].note == -1)
            chosen = i;
    if (chosen < 0)
    {
        chosen = 0;   // all busy: the one that has played longest
        for (int i = 1; i < numVoices; ++i)
            if (voices[(size_t) i].position > voices[(size_t) chosen].position)
                chosen = i;
    }

    // Every other note in the same choke group starts fading. The same note is excluded, because
    // it restarts instead.
    if (const int group = slots[(size_t) note].chokeGroup; group != 0)
        for (auto& v : voices)
            if (v.note != -1 && v.note != note && slots[(size_t) v.note].chokeGroup == group)
                v.releasing = true;

    auto& v = voices[(size_t) chosen];
    v.note = note;
    v.position = 0.0;
    v.startOffset = startOffset;
    v.gain = velocityGain (velocity, curve.load());
    v.level = 1.0f;
    v.releasing = false;
}

void KitVoices::renderVoices (juce::AudioBuffer<float>& buffer, int numOutputChannels, double sampleRate) noexcept
{
    const int numSamples = buffer.getNumSamples();
    // At 48 kHz this is 1 / 1440, so a releasing voice falls from 1 to 0 over 1440 output samples.
    const float releaseStep = (float) (1.0 / (sampleRate * chokeFadeSeconds));
    float* const* out = buffer.getArrayOfWritePointers();

    for (auto& v : voices)
    {
        if (v.note == -1)
            continue;
        const auto& slot = slots[(size_t) v.note];
        if (! slot.isLoaded())
        {
            v = KitVoice{};
            continue;
        }

        const auto& samples = *slot.samples;
        const int len = samples.getNumSamples();
        const int slotChannels = samples.getNumChannels();
        // A 44.1 kHz sample played at 48 kHz advances 0.91875 source frames per output sample.
        const double step = slot.sampleRate / sampleRate;
        int i = v.startOffset;
        // The offset applies only in the block the voice started in; later blocks render from
        // their first sample.
        v.startOffset = 0;

        while (i < numSamples)
        {
            // A voice that has reached the last frame or faded to nothing is freed mid-block.
            if (v.position >= (double) (len - 1) || v.level <= 0.0f)
            {
                v = KitVoice{};
                break;
            }
            const float amp = v.level * v.gain * slot.gain;
            // position < len - 1, so both indices stay inside the sample.
            const int k = (int) v.position;
            const float f = (float) (v.position - (double) k);
            const int k2 = std::min (k + 1, len - 1);
            for (int j = 0; j < numOutputChannels; ++j)
            {
                // A mono sample feeds every output channel, because the channel index is held to
                // the slot's last channel.
                const float* x = samples.getReadPointer (std::min (j, slotChannels - 1));
                const float s = x[k] + (x[k2] - x[k]) * f;
                // A sample that is not finite is skipped, so it never reaches the host's buffer.
                if (std::isfinite (s))
                    out[j][i] += s * amp;
            }
            v.position += step;
            if (v.releasing)
                v.level -= releaseStep;
            ++i;
        }
    }
}
} // namespace tg
