import { describe, expect, test } from 'vitest';
import { EXPORT_MAPS } from '../../src/engine/exportMaps';
import { checkIncoming, curveVelocity, inputNotes, noteOnOf, voiceOfNote } from '../../src/midi/noteMap';

const map = (id: string) => {
  const m = EXPORT_MAPS.find((x) => x.id === id);
  if (!m) throw new Error(`no map ${id}`);
  return m;
};

describe('which pad a note plays', () => {
  test.each([
    ['gm', 36, 'low'],
    ['gm', 38, 'mid'],
    ['gm', 42, 'high'],
    ['gm', 37, 'sidestick'],
    ['gm', 60, null],
    // Timing templates put every voice on one note; a controller then plays the General MIDI pads.
    ['template', 36, 'low'],
    ['template', 38, 'mid'],
    ['template', 42, 'high'],
    ['agr', 38, 'mid'],
  ])('on the %s map note %i plays %s', (id, note, voice) => {
    expect(voiceOfNote(inputNotes(map(id)), note)).toBe(voice);
  });

  test('when two voices share a note, the earlier one in lane order answers', () => {
    // Snare sits before the closed hat in lane order.
    expect(voiceOfNote({ high: 40, mid: 40, low: 36 }, 40)).toBe('mid');
    expect(voiceOfNote({ crash: 49, clap: 49 }, 49)).toBe('clap');
  });

  test('a map whose kick, snare and hat differ is used as it stands', () => {
    const notes = { low: 24, mid: 26, high: 30 };
    expect(inputNotes({ ...map('gm'), notes })).toBe(notes);
  });
});

describe('velocity curve', () => {
  test.each([
    [0.7, 20, 35],
    [0.7, 64, 79],
    [1.45, 20, 9],
    [1.45, 64, 47],
    [1.45, 100, 90],
    [1, 64, 64],
    [0.7, 127, 127],
    [1, 127, 127],
    [1.45, 127, 127],
    // The softest touch on the hard curve still sounds.
    [1.45, 1, 1],
  ])('exponent %f turns %i into %i', (exp, v, out) => {
    expect(curveVelocity(v, exp)).toBe(out);
  });
});

describe('incoming notes from the native side', () => {
  test.each([
    ['a plain note-on', { note: 38, velocity: 90, played: false }, { note: 38, velocity: 90, played: false }],
    ['a note the native side voiced', { note: 0, velocity: 127, played: true }, { note: 0, velocity: 127, played: true }],
    ['a note with where the loop stood', { note: 38, velocity: 90, played: true, loopPosSec: 2.5 }, { note: 38, velocity: 90, played: true, loopPosSec: 2.5 }],
    ['a loop position below 0 or infinite is left out', { note: 38, velocity: 90, played: true, loopPosSec: Infinity }, { note: 38, velocity: 90, played: true }],
    ['played that is no boolean counts as not played', { note: 38, velocity: 90, played: 'yes' }, { note: 38, velocity: 90, played: false }],
    ['a fractional note', { note: 38.5, velocity: 90, played: false }, null],
    ['a note past 127', { note: 128, velocity: 90, played: false }, null],
    ['a negative note', { note: -1, velocity: 90, played: false }, null],
    ['velocity 0 (a note-off)', { note: 38, velocity: 0, played: false }, null],
    ['velocity past 127', { note: 38, velocity: 200, played: false }, null],
    ['NaN velocity', { note: 38, velocity: NaN, played: false }, null],
    ['a note given as text', { note: '38', velocity: 90, played: false }, null],
    ['no detail', null, null],
    ['a number as detail', 38, null],
  ])('%s', (_name, detail, want) => {
    expect(checkIncoming(detail)).toEqual(want);
  });
});

describe('browser MIDI messages', () => {
  test.each([
    ['note-on channel 1', [0x90, 36, 100], { note: 36, velocity: 100 }],
    ['note-on channel 10', [0x99, 38, 64], { note: 38, velocity: 64 }],
    ['note-on with velocity 0 is a note-off', [0x99, 38, 0], null],
    ['note-off', [0x89, 38, 64], null],
    ['control change', [0xb0, 7, 100], null],
    ['a message cut short', [0x90, 36], null],
    ['no data', null, null],
  ])('%s', (_name, data, want) => {
    expect(noteOnOf(data === null ? null : Uint8Array.from(data))).toEqual(want);
  });
});
