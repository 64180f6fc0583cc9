import { describe, expect, test } from 'vitest';
import { writeMidiEvents } from '../../src/remap/writeMidiEvents';
import type { MidiEvent } from '../../src/remap/midiEvents';
import { readMidiFile } from '../../src/remap/readMidiFile';
import { file, END_OF_TRACK } from './midiBytes';

const ev = (delta: number, status: number, ...data: number[]): MidiEvent => ({ delta, status, data: Uint8Array.from(data) });
const trackBytes = (events: MidiEvent[]) => Array.from(writeMidiEvents({ format: 0, division: 960, tracks: [events] }).subarray(22));

describe('writing a MIDI file', () => {
  test.each([
    [0, [0x00]],
    [0x7f, [0x7f]],
    [0x80, [0x81, 0x00]],
    [0x3fff, [0xff, 0x7f]],
    [0x4000, [0x81, 0x80, 0x00]],
    [0x200000, [0x81, 0x80, 0x80, 0x00]],
    [0x0fffffff, [0xff, 0xff, 0xff, 0x7f]],
  ])('a delta of %i is written as %j', (delta, want) => {
    expect(trackBytes([ev(delta, 0xc9, 5)])).toEqual([...want, 0xc9, 5]);
  });

  test.each([
    ['a delta', [ev(0x10000000, 0xc9, 5)]],
    ['a negative delta', [ev(-1, 0xc9, 5)]],
  ])('%s that four bytes cannot hold is refused, never written short', (_name, events) => {
    expect(() => trackBytes(events)).toThrow('too long');
  });

  test('every event gets its status byte and meta and system-exclusive lengths are written back', () => {
    const source = file([
      0x00, 0x99, 0x24, 0x64,
      0x60, 0x26, 0x50,
      0x00, 0xff, 0x06, 0x02, 0x41, 0x42,
      0x00, 0xf0, 0x02, 0x7e, 0xf7,
      0x60, 0x24, 0x00,
      ...END_OF_TRACK,
    ]);
    const out = writeMidiEvents(readMidiFile(source));
    expect(Array.from(out.subarray(0, 14))).toEqual([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xc0]);
    expect(Array.from(out.subarray(22))).toEqual([
      0x00, 0x99, 0x24, 0x64,
      0x60, 0x99, 0x26, 0x50,
      0x00, 0xff, 0x06, 0x02, 0x41, 0x42,
      0x00, 0xf0, 0x02, 0x7e, 0xf7,
      0x60, 0x99, 0x24, 0x00,
      ...END_OF_TRACK,
    ]);
    expect(new DataView(out.buffer).getUint32(18)).toBe(out.length - 22);
  });

  test('a header longer than six bytes is written back as six, and the track count is the list', () => {
    const out = writeMidiEvents({ format: 1, division: 96, tracks: [[], [ev(0, 0xff, 0x2f)]] });
    expect(Array.from(out)).toEqual([
      ...Buffer.from('MThd'), 0, 0, 0, 6, 0, 1, 0, 2, 0, 96,
      ...Buffer.from('MTrk'), 0, 0, 0, 0,
      ...Buffer.from('MTrk'), 0, 0, 0, 4, 0x00, 0xff, 0x2f, 0x00,
    ]);
  });
});
