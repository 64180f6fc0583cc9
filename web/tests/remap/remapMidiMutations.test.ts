import { describe, expect, test } from 'vitest';
import { remapMidi } from '../../src/remap/remapMidi';
import { beat, notes, smf } from './midiFixtures';
import { channelDataBytes } from './midiBytes';

const READ_ERRORS = ['not a MIDI file', 'bad track header', 'file ends inside its header', 'bad event', 'truncated track', 'a value above 127 in a channel message'];

describe('damaged files', () => {
  // Seeded byte changes, cuts and insertions in two small files: each outcome is either a
  // reader's refusal in words or a valid file (every value of its channel messages below 128)
  // that converts again with the same notes.
  test('are refused with a reason or convert into a file that reads back', () => {
    const seeds = [smf([beat(36, 38, 42)], { running: true }), smf([beat(24, 26, 30), notes([{ tick: 0, note: 39 }])], { format: 1 })];
    let s = 1;
    const r = () => {
      s = (s * 1664525 + 1013904223) >>> 0;
      return s / 4294967296;
    };
    const outcomes = new Set<string>();
    for (let i = 0; i < 3000; i++) {
      let b = Uint8Array.from(seeds[i % 2]);
      for (let k = 1 + Math.floor(r() * 4); k > 0; k--) {
        const m = r();
        const at = Math.floor(r() * b.length);
        if (m < 0.6) b[at] = Math.floor(r() * 256);
        else if (m < 0.8) b = b.subarray(0, at);
        else b = Uint8Array.from([...b.subarray(0, at), Math.floor(r() * 256), ...b.subarray(at)]);
      }
      try {
        const out = remapMidi(b, { source: 'auto', target: 'ad2', unmapped: 'drop' });
        expect(channelDataBytes(out.bytes).filter((v) => v >= 0x80)).toEqual([]);
        const again = remapMidi(out.bytes, { source: 'ad2', target: 'ad2', unmapped: 'keep' });
        expect(again.report.notesSeen).toBe(out.report.notesMapped);
        outcomes.add('converted');
      } catch (e) {
        expect(READ_ERRORS).toContain((e as Error).message);
        outcomes.add((e as Error).message);
      }
    }
    expect([...outcomes].sort()).toEqual(['converted', ...READ_ERRORS].sort());
  });
});
