#pragma once

#include "engine/SharedBytes.h"

#include <juce_core/juce_core.h>

namespace tg
{
/** The page's current source and edit state, kept with the host project. A copy is an
    independent value (the texts share their characters and the WAV its bytes, none of which
    anyone changes); the processor's own copy is guarded by its restore lock. */
struct RestoreRecord
{
    juce::String uiState;      // the page's edit state, JSON text stored exactly as received
    juce::String srcName;
    double srcBpm = 0.0;       // 0 = unknown
    bool srcDemo = false;      // a built-in or starter loop the page finds again by name
    SharedBytes srcWav;        // the whole source WAV file; empty for a demo source
};
} // namespace tg
