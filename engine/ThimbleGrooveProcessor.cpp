#include "engine/ThimbleGrooveProcessor.h"
#include "engine/HostTransport.h"

ThimbleGrooveProcessor::ThimbleGrooveProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

ThimbleGrooveProcessor::~ThimbleGrooveProcessor() = default;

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

void ThimbleGrooveProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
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

    lastBlockTime.store (juce::Time::getMillisecondCounterHiRes());

    // Kit voices and auditions are added to the output after this point, using `transport`
    // for bar arming; neither exists yet, so the block ends here.
    juce::ignoreUnused (transport);
}

juce::AudioProcessorEditor* ThimbleGrooveProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ThimbleGrooveProcessor();
}
