// Drum MIDI files for the remap tests, written and read back by the midi-file package
// so that no fixture depends on the code under test.
import { parseMidi, writeMidi, type MidiData, type MidiEvent } from 'midi-file';

export const DRUMS = 9;

/** One bar of a common rock beat at 960 ticks a quarter: kick, snare, closed hat. */
export function beat(kick: number, snare: number, hat: number, channel = DRUMS): MidiEvent[] {
  const hits: [number, number][] = [];
  for (let i = 0; i < 8; i++) hits.push([i * 480, hat]);
  hits.push([0, kick], [960, snare], [1440, kick], [1920, kick], [2880, snare]);
  hits.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  return notes(hits.map(([tick, note]) => ({ tick, note, channel })));
}

export interface Hit {
  tick: number;
  note: number;
  channel?: number;
  velocity?: number;
  length?: number;
}

/** Note-on and note-off pairs as a track (end of track included), absolute ticks turned into deltas. */
export function notes(hits: readonly Hit[]): MidiEvent[] {
  const timed: { tick: number; event: MidiEvent }[] = [];
  for (const h of hits) {
    const channel = h.channel ?? DRUMS;
    timed.push({ tick: h.tick, event: { deltaTime: 0, type: 'noteOn', channel, noteNumber: h.note, velocity: h.velocity ?? 100 } });
    timed.push({ tick: h.tick + (h.length ?? 60), event: { deltaTime: 0, type: 'noteOff', channel, noteNumber: h.note, velocity: 0 } });
  }
  timed.sort((a, b) => a.tick - b.tick);
  const end = timed.length ? timed[timed.length - 1].tick : 0;
  return deltas([...timed, { tick: end, event: { deltaTime: 0, type: 'endOfTrack' } }]);
}

export function deltas(timed: readonly { tick: number; event: MidiEvent }[]): MidiEvent[] {
  let last = 0;
  return timed.map(({ tick, event }) => {
    const e = { ...event, deltaTime: tick - last } as MidiEvent;
    last = tick;
    return e;
  });
}

export function smf(tracks: MidiEvent[][], opts: { format?: 0 | 1; division?: number; running?: boolean } = {}): Uint8Array {
  const data: MidiData = {
    header: { format: opts.format ?? (tracks.length > 1 ? 1 : 0), numTracks: tracks.length, ticksPerBeat: opts.division ?? 960 },
    tracks,
  };
  return Uint8Array.from(writeMidi(data, { running: opts.running ?? false }));
}

export interface Row {
  track: number;
  tick: number;
  type: string;
  channel?: number;
  note?: number;
  velocity?: number;
}

/** Every event of a file as [track, absolute tick, kind, channel, note, velocity], read by midi-file. */
export function rows(bytes: Uint8Array): Row[] {
  const midi = parseMidi(bytes);
  const out: Row[] = [];
  midi.tracks.forEach((track, t) => {
    let tick = 0;
    for (const e of track) {
      tick += e.deltaTime;
      const r: Row = { track: t, tick, type: e.type };
      if ('channel' in e) r.channel = e.channel;
      if ('noteNumber' in e) r.note = e.noteNumber;
      if ('velocity' in e) r.velocity = e.velocity;
      out.push(r);
    }
  });
  return out;
}

/** The bytes of a file read by midi-file: every status byte written, note-offs as 0x8n. */
export function headerOf(bytes: Uint8Array) {
  return parseMidi(bytes).header;
}
