// Guesses which sampler a drum MIDI file was written for from the notes it plays.
import type { MidiFile } from './midiEvents';
import { REMAP_MAPS, type RemapMapId } from './remapMaps';

// A later map must do better than this to beat an earlier one, so a tie goes to the
// earlier map rather than to rounding.
const SHARE_MARGIN = 1e-9;

/** The distinct notes of the file's sounding note-ons (any channel, any track). */
export function soundingNotes(file: MidiFile): Set<number> {
  const notes = new Set<number>();
  for (const track of file.tracks) {
    for (const e of track) {
      if ((e.status & 0xf0) === 0x90 && e.data[1] > 0) notes.add(e.data[0]);
    }
  }
  return notes;
}

export function detectSourceMap(file: MidiFile): RemapMapId {
  const notes = soundingNotes(file);
  if (notes.size === 0) return 'gm';
  let best: RemapMapId = 'gm';
  let bestShare = -1;
  // The General MIDI-aligned samplers share General MIDI's tables, so only charts compete.
  for (const map of REMAP_MAPS) {
    if (map.verified !== 'chart') continue;
    let known = 0;
    for (const n of notes) if (map.decode.has(n)) known++;
    const share = known / notes.size;
    if (share > bestShare + SHARE_MARGIN) {
      best = map.id;
      bestShare = share;
    }
  }
  return best;
}
