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
        // Only the block that clears the flag starts the loop, and a start or stop from the
        // message thread after the snapshot wins over this one.
        const auto before = loop.read();
        bool expected = true;
        if (decision.start && armed.compare_exchange_strong (expected, false)
            && loop.startFrom (before, juce::jmax (0.0, armOffset.load())))
        {
            renderFrom = decision.offset;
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
        // A loop that plays (a kit changed, a note played along) is heard to change without a
        // click: the old one fades out under the new one from the same place.
        if (const auto run = loop.read(); run.running() && loopSource.buffer.getNumSamples() > 1)
        {
            std::swap (fadingLoop.buffer, loopSource.buffer);
            fadingLoop.sampleRate = loopSource.sampleRate;
            fadingLoop.loopEndSec = loopSource.loopEndSec;
            crossfadeLeft = loopCrossfadeSec;
            crossfadeRun = run.control;
        }
        std::swap (loopSource.buffer, buffer);
        loopSource.sampleRate = rate;
        loopSource.loopEndSec = std::isfinite (loopEndSec) ? loopEndSec : 0.0;
    }
    // `buffer` now holds the audio no longer played (the loop before, or the one that faded out
    // before it) and is freed here, outside the lock.
}

void ThimbleGrooveProcessor::setShotSource (juce::AudioBuffer<float> buffer, double rate)
{
    {
        const juce::ScopedLock sl (previewLock);
        std::swap (shotSource.buffer, buffer);
        shotSource.sampleRate = rate;
        shotSource.loopEndSec = 0.0;
    }
}

void ThimbleGrooveProcessor::startLoop (double offsetSec)
{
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
}

void ThimbleGrooveProcessor::renderPreview (juce::AudioBuffer<float>& buffer, double outputRate) noexcept
{
    renderPreviewRange (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, buffer.getNumSamples(), outputRate);
}

void ThimbleGrooveProcessor::renderPreviewRange (float* const* channels, int numChannels, int startSample,
                                                 int numSamples, double outputRate) noexcept
{
    if (! loop.isRunning() && ! shot.isRunning())
        return;

    const juce::ScopedTryLock stl (previewLock);
    if (! stl.isLocked())
        return; // the message thread is swapping a buffer: this block goes without the audition

    if (const auto before = loop.read(); before.running())
    {
        double position = before.position;
        int from = 0;
        if (before.control != crossfadeRun)
            crossfadeLeft = 0.0;
        if (crossfadeLeft > 0.0 && outputRate > 0.0)
        {
            // The remaining part of the fade, as gains falling from `left` to 0 for the old loop
            // and rising to 1 for the new one, both from the same position.
            const float left = (float) (crossfadeLeft / loopCrossfadeSec);
            const float step = (float) (1.0 / (loopCrossfadeSec * outputRate));
            from = juce::jmin (numSamples, (int) std::ceil (crossfadeLeft * outputRate));
            double fadingPosition = position;
            tg::renderPreviewSource (fadingLoop, true, fadingPosition, channels, numChannels, startSample, from, outputRate, left, -step);
            tg::renderPreviewSource (loopSource, true, position, channels, numChannels, startSample, from, outputRate, 1.0f - left, step);
            crossfadeLeft = juce::jmax (0.0, crossfadeLeft - from / outputRate);
        }
        tg::renderPreviewSource (loopSource, true, position, channels, numChannels, startSample + from, numSamples - from, outputRate);
        loop.advance (before, position);
    }
    if (const auto before = shot.read(); before.running())
    {
        double position = before.position;
        const bool ended = tg::renderPreviewSource (shotSource, false, position, channels, numChannels, startSample, numSamples, outputRate);
        shot.advance (before, position);
        if (ended)
            shot.finish (before);
    }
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
