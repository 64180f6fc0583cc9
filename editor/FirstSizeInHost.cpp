/*
 * True only for the VST3 wrapper inside Ardour; any other format or host gets false.
 */
#include "editor/FirstSizeInHost.h"

namespace tg
{
bool showsSmallestFirst (juce::AudioProcessor::WrapperType wrapper, juce::PluginHostType::HostType host) noexcept
{
    return wrapper == juce::AudioProcessor::wrapperType_VST3 && host == juce::PluginHostType::Ardour;
}
} // namespace tg
