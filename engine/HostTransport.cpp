/*
 * Turns a host play-head position into the fields each block needs, keeping the defaults of
 * HostTransport for anything the host leaves out.
 */
#include "engine/HostTransport.h"

namespace tg
{
double barLengthInQuarters (int numerator, int denominator)
{
    // A time signature of 7/8 gives 4 / 8 × 7 = 3.5 quarter notes.
    return 4.0 / (double) juce::jmax (1, denominator) * (double) numerator;
}

HostTransport readHostTransport (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    HostTransport t;
    if (! position.hasValue())
        return t;

    if (auto bpm = position->getBpm())
        t.bpm = *bpm;
    t.playing = position->getIsPlaying();
    if (auto ppq = position->getPpqPosition())
        t.ppq = *ppq;
    if (auto sig = position->getTimeSignature())
        t.barLength = barLengthInQuarters (sig->numerator, sig->denominator);
    return t;
}
} // namespace tg
