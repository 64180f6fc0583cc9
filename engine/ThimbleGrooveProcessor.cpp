#include "engine/ThimbleGrooveProcessor.h"
#include "editor/ThimbleGrooveEditor.h"
#include "engine/HostTransport.h"
#include "engine/BarArming.h"
#include "engine/DefaultKit.h"
#include "engine/PlayingPosition.h"
#include "engine/SavedState.h"

#include <cmath>

namespace
{
/** An offset from the page that is not a finite number means the start of the source. */
double finiteOr0 (double seconds) noexcept
{
    return std::isfinite (seconds) ? seconds : 0.0;
}
} // namespace

ThimbleGrooveProcessor::ThimbleGrooveProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // Until a page uploads its kit or a project restores one, MIDI notes sound the kit the page
    // would upload first. It is not the user's, so it is not kept in the saved state.
    voiceKit (tg::decodeSavedKit (tg::defaultKit()));
}

ThimbleGrooveProcessor::~ThimbleGrooveProcessor()
{
    // The private output's device thread reads the sources and the flags: it is stopped before
    // any member goes (the members would otherwise be freed under a running callback).
    stopPreview();
    closeDirectOut();
}

bool ThimbleGrooveProcessor::acceptsMidi() const
{
    return wrapperType != wrapperType_AudioUnit;
}

void ThimbleGrooveProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate.store (newSampleRate);
    capture.prepare (newSampleRate, juce::jmax (1, getTotalNumInputChannels()));
}

bool ThimbleGrooveProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in != out)
        return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

double ThimbleGrooveProcessor::getMsSinceLastBlock() const
{
    return juce::Time::getMillisecondCounterHiRes() - lastBlockTime.load();
}

double ThimbleGrooveProcessor::getLoopPositionNow() const
{
    // The position first: a block that begins between the two reads then makes the answer a
    // block late, never a block early (the page trusts the least late of its reports).
    const double position = loop.getPosition();
    return tg::positionNow (position, lastBlockSeconds.load(), getMsSinceLastBlock(), hostIdleMs);
}

void ThimbleGrooveProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    if (auto* playHead = getPlayHead())
        position = playHead->getPosition();
    const auto transport = tg::readHostTransport (position);
    if (transport.bpm)
        hostTempo.store (*transport.bpm);
    hostPlaying.store (transport.playing);

    // The capture takes the block as it arrives: the host's input, before anything is added or cleared.
    capture.write (buffer.getArrayOfReadPointers(), buffer.getNumChannels(), buffer.getNumSamples());

    if (wrapperType == wrapperType_Standalone && ! buffer.hasBeenCleared())
        buffer.clear();

    const int numSamples = buffer.getNumSamples();
    const int outputChannels = juce::jmin (buffer.getNumChannels(), getTotalNumOutputChannels());
    const double rate = sampleRate.load();

    lastBlockSeconds.store (rate > 0.0 ? numSamples / rate : 0.0);
    lastBlockTime.store (juce::Time::getMillisecondCounterHiRes());

    // The standalone's editor reads the MIDI devices itself, so only the plug-ins queue hits, each
    // with where the loop audition stood at it, for a note played along to be written there.
    const double loopAtStart = loop.isRunning() ? loop.getPosition() : -1.0;
    kit.process (buffer, outputChannels, midi, rate, wrapperType != wrapperType_Standalone, loopAtStart);

    int renderFrom = 0;

    std::int64_t hostSamples = -1;
    double blockWall = 0.0;
    if (armTrace.isEnabled())
    {
        if (position.hasValue())
            hostSamples = position->getTimeInSamples().orFallback (-1);
        blockWall = tg::wallSeconds();
        armTrace.transportBlock (transport.playing, hostSamples, transport.ppq, blockWall);
    }

    if (armed.load())
    {
        armTrace.armedBlock (hostSamples, transport.ppq, blockWall);
        const auto decision = tg::decideArmStart (transport.ppq, transport.barLength, transport.playing,
                                                  hostTempo.load(), rate, numSamples);
        if (decision.start)
        {
            // What plays (a loop armed again, a one-shot) sounds up to the bar line itself.
            if (decision.offset > 0 && outputChannels > 0)
                renderPreviewRange (buffer.getArrayOfWritePointers(), outputChannels, 0, decision.offset, rate);
            renderFrom = decision.offset;

            // Only the block that clears the flag starts the loop, and a start or stop from the
            // message thread after the snapshot wins over this one.
            const auto before = loop.read();
            bool expected = true;
            if (armed.compare_exchange_strong (expected, false) && loop.startFrom (before, juce::jmax (0.0, armOffset.load())))
                armTrace.loopStarted (hostSamples < 0 ? -1 : hostSamples + decision.offset,
                                      transport.ppq + decision.offset * hostTempo.load() / 60.0 / rate, blockWall);
        }
    }

    if (outputChannels > 0 && renderFrom < numSamples)
        renderPreviewRange (buffer.getArrayOfWritePointers(), outputChannels, renderFrom, numSamples - renderFrom, rate);
}

//==============================================================================
void ThimbleGrooveProcessor::setLoopSource (juce::AudioBuffer<float> buffer, double rate, double loopEndSec)
{
    {
        const juce::ScopedLock sl (previewLock);
        // A loop a render has played is kept until a render has faded it out: it goes on under
        // the new one from the same place (a kit changed, a note played along), or fades out
        // from where it was stopped.
        if (heardLoop.on && heardLoop.generation == loopGeneration)
        {
            std::swap (fadingLoop.buffer, loopSource.buffer);
            fadingLoop.sampleRate = loopSource.sampleRate;
            fadingLoop.loopEndSec = loopSource.loopEndSec;
            fadingLoopGeneration = loopGeneration;
        }
        std::swap (loopSource.buffer, buffer);
        loopSource.sampleRate = rate;
        loopSource.loopEndSec = std::isfinite (loopEndSec) ? loopEndSec : 0.0;
        loopGeneration = ++generations;
    }
    // `buffer` now holds audio no render needs any more (a loop never heard, or one already
    // faded out) and is freed here, outside the lock.
}

void ThimbleGrooveProcessor::setShotSource (juce::AudioBuffer<float> buffer, double rate)
{
    {
        const juce::ScopedLock sl (previewLock);
        if (heardShot.on && heardShot.generation == shotGeneration)
        {
            std::swap (fadingShot.buffer, shotSource.buffer);
            fadingShot.sampleRate = shotSource.sampleRate;
            fadingShotGeneration = shotGeneration;
        }
        std::swap (shotSource.buffer, buffer);
        shotSource.sampleRate = rate;
        shotSource.loopEndSec = 0.0;
        shotGeneration = ++generations;
    }
}

void ThimbleGrooveProcessor::startLoop (double offsetSec)
{
    armed.store (false);
    loop.start (juce::jmax (0.0, finiteOr0 (offsetSec)));
}

void ThimbleGrooveProcessor::startShot (double offsetSec)
{
    shot.start (juce::jmax (0.0, finiteOr0 (offsetSec)));
}

bool ThimbleGrooveProcessor::startPadShot (int note, float gain, double offsetSec)
{
    const auto slot = kit.getSlot (note);
    if (! slot.isLoaded())
        return false;
    const float g = juce::jlimit (0.0f, maxPadShotGain, std::isfinite (gain) ? gain : 1.0f) * slot.gain;
    // A copy of its own: the slot's samples stay as the kit voices read them.
    const auto& samples = *slot.samples;
    juce::AudioBuffer<float> buffer (samples.getNumChannels(), samples.getNumSamples());
    for (int c = 0; c < samples.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, samples.getReadPointer (c), samples.getNumSamples(), g);
    setShotSource (std::move (buffer), slot.sampleRate);
    startShot (offsetSec);
    return true;
}

void ThimbleGrooveProcessor::armLoop (double offsetSec)
{
    armOffset.store (finiteOr0 (offsetSec));
    armTrace.armReceived (tg::wallSeconds());
    armed.store (true);
}

void ThimbleGrooveProcessor::stopPreview()
{
    armed.store (false);
    loop.stop();
    shot.stop();
    // After the stop: a render that reads the count first and then sees the one-shot still
    // running keeps the count from before, and its next render sees both the stop and the count.
    stopCount.fetch_add (1);
}

void ThimbleGrooveProcessor::renderPreview (juce::AudioBuffer<float>& buffer, double outputRate) noexcept
{
    renderPreviewRange (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, buffer.getNumSamples(), outputRate);
}

void ThimbleGrooveProcessor::cutLoop (const tg::RunState<double>::Snapshot& now, double outputRate, double nowMs) noexcept
{
    if (! heardLoop.on)
        return;
    const bool sameRun = now.running() && now.control == heardLoop.control;
    const bool sameBuffer = heardLoop.generation == loopGeneration;
    if (sameRun && sameBuffer)
        return;

    heardLoop.on = false;
    const double fadingIn = loopFadeInLeft;
    loopFadeInLeft = 0.0;
    if (! (nowMs - heardLoop.atMs <= cutFreshMs))
        return;

    // The old loop fades from the level it had reached (it may itself have been fading in).
    const float level = loopFadeInSec > 0.0 ? (float) (1.0 - fadingIn / loopFadeInSec) : 1.0f;
    const tg::PreviewSource* was = sameBuffer ? &loopSource
                                 : heardLoop.generation == fadingLoopGeneration ? &fadingLoop : nullptr;
    if (was != nullptr)
        cutTail.add (*was, true, heardLoop.position, sameRun ? loopCrossfadeSec : cutFadeSec, outputRate, level);
    if (! now.running())
        return;
    // A new loop in the same run goes on from the same place, cross-faded; a start elsewhere
    // comes in quickly under the old one's fade-out, so that its first hit keeps its attack.
    loopFadeInSec = sameRun ? loopCrossfadeSec : loopStartFadeSec;
    loopFadeInLeft = loopFadeInSec;
}

void ThimbleGrooveProcessor::cutShot (const tg::RunState<double>::Snapshot& now, double outputRate, double nowMs) noexcept
{
    if (! heardShot.on)
        return;
    const bool sameRun = now.running() && now.control == heardShot.control;
    const bool sameBuffer = heardShot.generation == shotGeneration;
    if (sameRun && sameBuffer)
        return;

    heardShot.on = false;
    // A new one-shot in place of the one that sounds (a pad after a pad) replaces it outright;
    // only a stop (the section heard, a count-in) fades it out.
    if (heardShot.stops == stopCount.load() || ! (nowMs - heardShot.atMs <= cutFreshMs))
        return;
    const tg::PreviewSource* was = sameBuffer ? &shotSource
                                 : heardShot.generation == fadingShotGeneration ? &fadingShot : nullptr;
    if (was != nullptr)
        cutTail.add (*was, false, heardShot.position, cutFadeSec, outputRate);
}

void ThimbleGrooveProcessor::renderPreviewRange (float* const* channels, int numChannels, int startSample,
                                                 int numSamples, double outputRate) noexcept
{
    if (! isPreviewSounding())
        return;

    const juce::ScopedTryLock stl (previewLock);
    if (! stl.isLocked())
        return; // the message thread is swapping a buffer: this block goes without the audition

    const double nowMs = juce::Time::getMillisecondCounterHiRes();
    const auto stops = stopCount.load();   // before the runs (see stopPreview)
    const auto loopNow = loop.read();
    const auto shotNow = shot.read();

    // What the last render played and is cut off now (stopped, started elsewhere, replaced)
    // fades out instead of stopping dead.
    cutLoop (loopNow, outputRate, nowMs);
    cutShot (shotNow, outputRate, nowMs);
    cutTail.play (channels, numChannels, startSample, numSamples);

    if (loopNow.running())
    {
        double position = loopNow.position;
        int from = 0;
        if (loopFadeInLeft > 0.0 && outputRate > 0.0)
        {
            // The remaining part of the fade-in, rising to full level.
            const float level = (float) (1.0 - loopFadeInLeft / loopFadeInSec);
            const float step = (float) (1.0 / (loopFadeInSec * outputRate));
            from = juce::jmin (numSamples, (int) std::ceil (loopFadeInLeft * outputRate));
            tg::renderPreviewSource (loopSource, true, position, channels, numChannels, startSample, from, outputRate, level, step);
            loopFadeInLeft = juce::jmax (0.0, loopFadeInLeft - from / outputRate);
        }
        tg::renderPreviewSource (loopSource, true, position, channels, numChannels, startSample + from, numSamples - from, outputRate);
        loop.advance (loopNow, position);
        heardLoop = { true, loopNow.control, loopGeneration, position, nowMs, stops };
    }
    if (shotNow.running())
    {
        double position = shotNow.position;
        const bool ended = tg::renderPreviewSource (shotSource, false, position, channels, numChannels, startSample, numSamples, outputRate);
        shot.advance (shotNow, position);
        if (ended)
        {
            shot.finish (shotNow);
            heardShot.on = false;
        }
        else
        {
            heardShot = { true, shotNow.control, shotGeneration, position, nowMs, stops };
        }
    }
    fadeOwed.store (heardLoop.on || heardShot.on || cutTail.pending());
}

//==============================================================================
void ThimbleGrooveProcessor::setKitSample (int note, juce::AudioBuffer<float> buffer, double rate, int chokeGroup)
{
    if (note < 0 || note >= tg::KitVoices::numSlots)
        return;
    // Told apart before the buffer goes to the slot; the samples of other pads are compared
    // so that pads with the same audio keep it once.
    const auto padsBefore = getSavedKit();
    auto pad = tg::describePad (note, buffer, rate, chokeGroup, padsBefore);

    // The slot's previous sample comes back and is freed here, outside the kit lock.
    kit.setSample (note, std::make_shared<const juce::AudioBuffer<float>> (std::move (buffer)), rate, chokeGroup);

    const juce::ScopedLock sl (savedKitLock);
    if (pad)
        savedKit.setPad (std::move (*pad));
    else
        savedKit.removePad (note);
}

void ThimbleGrooveProcessor::clearKit()
{
    kit.clear();
    std::vector<tg::SavedPad> old;
    {
        const juce::ScopedLock sl (savedKitLock);
        std::swap (old, savedKit.pads);
    }
}

tg::SavedKit ThimbleGrooveProcessor::getSavedKit() const
{
    tg::SavedKit copy;
    {
        const juce::ScopedLock sl (savedKitLock);
        copy.pads = savedKit.pads;
    }
    copy.midiOn = kit.isMidiOn();
    copy.velocityCurve = kit.getVelocityCurve();
    return copy;
}

void ThimbleGrooveProcessor::voiceKit (const std::vector<tg::PadSound>& sounds)
{
    kit.clear();
    // Each slot's previous samples come back and are dropped here, outside the kit lock.
    for (const auto& sound : sounds)
        kit.setSample (sound.pad.note, sound.samples, sound.sampleRate, sound.pad.chokeGroup, sound.gain);
}

void ThimbleGrooveProcessor::restoreKit (const tg::SavedKit& restored)
{
    // Decoded before the kit is touched, so that the kit lock is held only to swap each pad in.
    auto sounds = tg::decodeSavedKit (restored);
    voiceKit (sounds);
    kit.setMidi (restored.midiOn, restored.velocityCurve);

    tg::SavedKit now;
    for (auto& sound : sounds)
        now.pads.push_back (std::move (sound.pad));
    const juce::ScopedLock sl (savedKitLock);
    std::swap (savedKit.pads, now.pads);
}

//==============================================================================
void ThimbleGrooveProcessor::setSource (const juce::String& name, double bpm, bool demo, juce::MemoryBlock wav)
{
    tg::SharedBytes bytes (std::move (wav));
    juce::String oldName;
    {
        const juce::ScopedLock sl (restoreLock);
        oldName = restoreRecord.srcName;
        restoreRecord.srcName = name;
        restoreRecord.srcBpm = std::isfinite (bpm) ? bpm : 0.0;
        restoreRecord.srcDemo = demo;
        std::swap (restoreRecord.srcWav, bytes);
    }
    // `bytes` and `oldName` now hold the previous values and let go of them outside the lock.
}

void ThimbleGrooveProcessor::setUiState (const juce::String& json)
{
    juce::String old (json);
    {
        const juce::ScopedLock sl (restoreLock);
        std::swap (restoreRecord.uiState, old);
    }
}

tg::RestoreRecord ThimbleGrooveProcessor::getRestoreSnapshot() const
{
    // The texts and the WAV are shared, never changed: the copy costs references, not bytes.
    const juce::ScopedLock sl (restoreLock);
    return restoreRecord;
}

void ThimbleGrooveProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto kitNow = getSavedKit();
    tg::writeStateBlob (getRestoreSnapshot(), &kitNow, destData);
}

void ThimbleGrooveProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    auto restored = tg::readSavedState (data, (std::size_t) sizeInBytes);
    if (! restored)
        return;
    {
        const juce::ScopedLock sl (restoreLock);
        std::swap (restoreRecord, restored->restore);
    }
    // `restored` holds the previous record and is freed outside the lock.

    // A state saved without a kit (as every build before kits were kept wrote it) leaves the
    // kit as it is; the page uploads its own when an editor opens.
    if (restored->kit)
        restoreKit (*restored->kit);
}

juce::AudioProcessorEditor* ThimbleGrooveProcessor::createEditor()
{
    return new ThimbleGrooveEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ThimbleGrooveProcessor();
}
