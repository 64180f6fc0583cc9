// Converts a drum MIDI file from one sampler's key map to another's. Only note numbers
// change; every other byte and every event's absolute time stays as it was.
import type { Articulation } from './articulations';
import { detectSourceMap } from './detectSourceMap';
import { MAX_VARIABLE_LENGTH, type MidiEvent, type MidiFile } from './midiEvents';
import { readMidiFile } from './readMidiFile';
import { findRemapMap, mapNote, type RemapMapId } from './remapMaps';
import { TOO_LONG, writeMidiEvents } from './writeMidiEvents';

export interface RemapSettings {
  source: RemapMapId | 'auto';
  target: RemapMapId;
  /** What happens to a note that cannot be mapped: left as it is, or left out. */
  unmapped: 'keep' | 'drop';
}

export interface RemapReport {
  source: RemapMapId;
  notesSeen: number;
  notesMapped: number;
  notesUnmapped: number;
  /** Ascending. */
  unmappedNotes: number[];
  /** In the order first met. */
  pieces: Articulation[];
}

const isSounding = (e: MidiEvent) => (e.status & 0xf0) === 0x90 && e.data[1] > 0;

// Note-on, note-off and polyphonic key pressure are the messages that name a note.
const namesNote = (status: number) => {
  const kind = status & 0xf0;
  return kind === 0x80 || kind === 0x90 || kind === 0xa0;
};

function remappedChannels(file: MidiFile): Set<number> {
  const channels = new Set<number>();
  for (const track of file.tracks) for (const e of track) if (isSounding(e)) channels.add(e.status & 0x0f);
  return channels;
}

/** Throws what readMidiFile throws, or TOO_LONG when dropped notes leave a gap four bytes cannot hold. */
export function remapMidi(bytes: Uint8Array, settings: RemapSettings): { bytes: Uint8Array; report: RemapReport } {
  const file = readMidiFile(bytes);
  const sourceId = settings.source === 'auto' ? detectSourceMap(file) : settings.source;
  const source = findRemapMap(sourceId);
  const target = findRemapMap(settings.target);
  if (!source || !target) throw new Error('unknown key map');

  const channels = remappedChannels(file);
  const report: RemapReport = { source: source.id, notesSeen: 0, notesMapped: 0, notesUnmapped: 0, unmappedNotes: [], pieces: [] };
  const unmapped = new Set<number>();
  const pieces = new Set<Articulation>();

  const tracks = file.tracks.map((track) => {
    const out: MidiEvent[] = [];
    let carried = 0;
    const keep = (e: MidiEvent, data = e.data) => {
      const delta = e.delta + carried;
      if (delta > MAX_VARIABLE_LENGTH) throw new Error(TOO_LONG);
      out.push({ delta, status: e.status, data });
      carried = 0;
    };
    for (const e of track) {
      if (!namesNote(e.status) || !channels.has(e.status & 0x0f)) {
        keep(e);
        continue;
      }
      const sounding = isSounding(e);
      if (sounding) report.notesSeen++;
      const mapped = mapNote(e.data[0], source, target);
      if (mapped) {
        const data = e.data.slice();
        data[0] = mapped.note;
        keep(e, data);
        if (sounding) report.notesMapped++;
        pieces.add(mapped.articulation);
        continue;
      }
      if (sounding) {
        report.notesUnmapped++;
        unmapped.add(e.data[0]);
      }
      if (settings.unmapped === 'keep') keep(e);
      else carried += e.delta;
    }
    return out;
  });

  report.unmappedNotes = [...unmapped].sort((a, b) => a - b);
  report.pieces = [...pieces];
  return { bytes: writeMidiEvents({ format: file.format, division: file.division, tracks }), report };
}
