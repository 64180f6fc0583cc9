import { describe, expect, test } from 'vitest';
import { detectSourceMap } from '../../src/remap/detectSourceMap';
import { readMidiFile } from '../../src/remap/readMidiFile';
import { beat, notes, smf, type Hit } from './midiFixtures';

const detect = (bytes: Uint8Array) => detectSourceMap(readMidiFile(bytes));

// A bar of beat, then a bar with a crash on one and a fill over the given toms.
function typical(kick: number, snare: number, hat: number, crash: number, toms: number[], extra: Hit[] = []): Uint8Array {
  const fill: Hit[] = [{ tick: 3840, note: crash }, { tick: 3840, note: kick }, ...toms.map((note, i) => ({ tick: 3840 + 960 + i * 480, note }))];
  const bar = beat(kick, snare, hat);
  const rest = notes([...fill, ...extra]);
  return smf([[...bar.slice(0, -1), ...rest.map((e, i) => (i === 0 ? { ...e, deltaTime: e.deltaTime + 3840 - 2880 - 60 } : e))]]);
}

describe('guessing the sampler a file was written for', () => {
  test.each([
    ['gm', typical(36, 38, 42, 49, [50, 48, 45, 43], [{ tick: 7200, note: 46 }])],
    ['gm', typical(35, 40, 44, 57, [50, 47, 41])],
    // The sampler's rides and its second crashes sit above the General MIDI range.
    ['ad2', typical(36, 38, 51, 77, [71, 69, 67, 65], [{ tick: 6000, note: 84 }, { tick: 6240, note: 85 }])],
    ['ad2', typical(36, 43, 53, 91, [72, 70, 66], [{ tick: 6000, note: 86 }])],
    ['bfd', typical(24, 26, 30, 72, [38, 40, 35, 31])],
    ['bfd', typical(84, 86, 58, 74, [93, 94, 91, 89])],
  ])('a typical %s groove is recognised', (want, bytes) => {
    expect(detect(bytes)).toBe(want);
  });

  test.each([
    // General MIDI and the sampler both know all three; the tie goes to General MIDI.
    ['36, 38 and 42', [36, 38, 42], 'gm'],
    ['24, 26 and 30', [24, 26, 30], 'bfd'],
    ['half known to General MIDI, all to BFD', [24, 26, 36, 38], 'bfd'],
    ['only notes no map knows', [1, 2, 3], 'gm'],
  ])('notes %s give %s', (_name, list, want) => {
    expect(detect(smf([notes(list.map((note, i) => ({ tick: i * 240, note })))]))).toBe(want);
  });

  test.each([
    ['a file without notes', smf([notes([])])],
    ['a file whose note-ons are all silent', smf([notes([{ tick: 0, note: 24, velocity: 0 }, { tick: 240, note: 26, velocity: 0 }])])],
  ])('%s is General MIDI', (_name, bytes) => {
    expect(detect(bytes)).toBe('gm');
  });

  test('notes on every channel and in every track count', () => {
    const drums = notes([{ tick: 0, note: 36, channel: 9 }]);
    const other = notes([
      { tick: 0, note: 24, channel: 0 },
      { tick: 240, note: 26, channel: 3 },
    ]);
    expect(detect(smf([drums, other]))).toBe('bfd');
  });
});
