/*
 * Each tick takes the hits the processor has queued and sends every one to the page as a midiIn
 * event, oldest first.
 */
#include "editor/HitPump.h"

namespace tg
{
void HitPump::pump()
{
    KitVoices::Hits hits;
    const int count = processor.popHits (hits);
    for (int i = 0; i < count; ++i)
    {
        const auto& hit = hits[(size_t) i];
        sink.emit (bridge::midiIn, bridge::makeMidiIn (hit.note, hit.velocity, hit.played, hit.loopPosSec));
    }
}
} // namespace tg
