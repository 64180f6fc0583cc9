#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tg
{
/** Whether the editor must first show at its smallest size and only then grow to its opening
    size. Ardour's plug-in window asks for the size the editor has when the window first shows
    and never shrinks below what it asked for: an editor that opens at 1200 x 852 leaves the user a
    window that can grow but never get smaller, off the bottom of a 1366 x 768 screen. The window
    follows a resizable editor that grows (it resizes itself to the editor's new size), so the
    editor shows first at its smallest and grows once it is in the window: it opens at the same
    size, and the window can then be made as small as the editor allows. Other hosts get the
    opening size at once. */
bool showsSmallestFirst (juce::AudioProcessor::WrapperType wrapper, juce::PluginHostType::HostType host) noexcept;
} // namespace tg
