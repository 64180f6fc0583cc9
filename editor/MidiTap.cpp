#include "editor/MidiTap.h"

namespace tg
{
MidiTap::MidiTap (const ThimbleGrooveProcessor& p, BridgeEventSink& s, std::shared_ptr<bool> a, Post poster)
    : processor (p), sink (s), alive (std::move (a)), inFlight (std::make_shared<std::atomic<int>> (0)), post (std::move (poster))
{
    if (! post)
        post = [] (std::function<void()> f) { juce::MessageManager::callAsync (std::move (f)); };
}

void MidiTap::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (message.getRawDataSize() < 3)
        return;
    const auto* data = message.getRawData();
    if ((data[0] & 0xf0) != 0x90 || data[1] >= 0x80 || data[2] == 0 || data[2] >= 0x80)
        return;
    const int note = data[1];
    const int velocity = data[2];
    // A standalone without a running audio device voices nothing, so the page must sound it.
    const bool played = processor.isKitMidiOn() && processor.isKitSlotLoaded (note) && processor.isProcessing();
    // Where the loop audition stands as the note comes in, before the message thread and the
    // page take their time: a note played along is written there.
    const double loopPosSec = processor.isLoopPlaying() ? processor.getLoopPositionNow() : -1.0;

    if (inFlight->fetch_add (1) >= maxInFlight)
    {
        inFlight->fetch_sub (1);
        return;
    }
    post ([flag = alive, counter = inFlight, target = &sink, note, velocity, played, loopPosSec]
          {
              counter->fetch_sub (1);
              if (*flag)
                  target->emit (bridge::midiIn, bridge::makeMidiIn (note, velocity, played, loopPosSec));
          });
}
} // namespace tg
