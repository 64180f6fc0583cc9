#pragma once

#include "engine/ThimbleGrooveProcessor.h"
#include <memory>

namespace tg::test
{
using Wrapper = juce::AudioProcessor::WrapperType;

/** A processor created as if by the given deliverable's wrapper. */
inline std::unique_ptr<ThimbleGrooveProcessor> makeProcessor (Wrapper wrapper = juce::AudioProcessor::wrapperType_VST3)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto p = std::make_unique<ThimbleGrooveProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

/** A play head that reports whatever position the test sets, or none. */
struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

/** Fills every channel with one value per channel, then runs one block. */
inline void runConstantBlock (juce::AudioProcessor& p, int numSamples, std::initializer_list<float> perChannel)
{
    juce::AudioBuffer<float> buffer ((int) perChannel.size(), numSamples);
    int c = 0;
    for (float v : perChannel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c++), v, numSamples);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace tg::test
