#include "editor/HitPump.h"

namespace tg
{
void HitPump::pump()
{
    KitVoices::Hits hits;
    const int count = processor.popHits (hits);
    for (int i = 0; i < count; ++i)
        sink.emit (bridge::midiIn, bridge::makeMidiIn (hits[(size_t) i].note, hits[(size_t) i].velocity, hits[(size_t) i].played));
}
} // namespace tg
