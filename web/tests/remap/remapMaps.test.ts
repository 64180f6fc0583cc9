import { describe, expect, test } from 'vitest';
import { REMAP_ARTICULATIONS, type Articulation } from '../../src/remap/articulations';
import { findRemapMap, mapNote, REMAP_MAPS, shortMapName, type RemapMapId } from '../../src/remap/remapMaps';

const map = (id: RemapMapId) => findRemapMap(id)!;
const ALL = REMAP_ARTICULATIONS.map((a) => a.id);
const notesOf = (id: RemapMapId) => [...map(id).decode.keys()].sort((a, b) => a - b);
const unplayable = (id: RemapMapId) => ALL.filter((a) => !map(id).encode.has(a));
const undecoded = (id: RemapMapId) => ALL.filter((a) => ![...map(id).decode.values()].includes(a));

describe('the six key maps', () => {
  test('are listed in the order of the map choices, with their short names', () => {
    expect(REMAP_MAPS.map((m) => [m.id, m.verified, shortMapName(m)])).toEqual([
      ['gm', 'chart', 'General MIDI'],
      ['ad2', 'chart', 'Addictive Drums 2'],
      ['toontrack', 'gm-aligned', 'Superior Drummer / EZdrummer'],
      ['grooveagent', 'gm-aligned', 'Groove Agent'],
      ['bfd', 'chart', 'BFD 3'],
      ['ssd', 'gm-aligned', 'SSD5'],
    ]);
    expect(findRemapMap('agr')).toBeUndefined();
  });

  test.each(['toontrack', 'grooveagent', 'ssd'] as const)('%s plays the General MIDI tables', (id) => {
    expect(map(id).decode).toBe(map('gm').decode);
    expect(map(id).encode).toBe(map('gm').encode);
  });

  test('General MIDI knows every note from 35 to 82 and nothing outside', () => {
    expect(notesOf('gm')).toEqual(Array.from({ length: 48 }, (_, i) => 35 + i));
  });

  test.each([
    ['gm', 48, ['rimshot', 'hatHalf'], ['perc']],
    ['ad2', 44, ['clap', 'tomLo', 'tomFloorLo', 'cowbell', 'tambourine', 'shaker', 'perc'], ['clap', 'cowbell', 'tambourine', 'shaker', 'perc']],
    ['bfd', 66, ['clap', 'cowbell', 'tambourine', 'shaker'], ['clap', 'cowbell', 'tambourine', 'shaker']],
  ] as const)('%s decodes %i notes, reads none as %j and cannot play %j', (id, count, neverRead, cannotPlay) => {
    expect(map(id).decode.size).toBe(count);
    expect(undecoded(id).sort()).toEqual([...neverRead].sort());
    expect(unplayable(id).sort()).toEqual([...cannotPlay].sort());
  });

  test.each(['gm', 'ad2', 'bfd'] as const)('%s plays only notes it reads as a piece', (id) => {
    for (const note of map(id).encode.values()) expect(map(id).decode.has(note)).toBe(true);
  });

  // Rows of the makers' charts, checked by hand.
  test.each([
    ['gm', 35, 'kick'], ['gm', 40, 'snare'], ['gm', 44, 'hatPedal'], ['gm', 52, 'china'], ['gm', 59, 'rideEdge'],
    ['gm', 41, 'tomFloorLo'], ['gm', 58, 'perc'], ['gm', 69, 'shaker'], ['gm', 82, 'shaker'], ['gm', 81, 'perc'],
    ['ad2', 75, 'snare'], ['ad2', 44, 'sidestick'], ['ad2', 41, 'rimshot'], ['ad2', 53, 'hatClosed'], ['ad2', 59, 'hatPedal'],
    ['ad2', 55, 'hatHalf'], ['ad2', 46, 'crash1'], ['ad2', 93, 'crash2'], ['ad2', 84, 'ride'], ['ad2', 86, 'rideEdge'],
    ['ad2', 66, 'tomFloorHi'],
    ['bfd', 84, 'kick'], ['bfd', 88, 'sidestick'], ['bfd', 58, 'hatClosed'], ['bfd', 56, 'hatOpen'], ['bfd', 49, 'hatHalf'],
    ['bfd', 79, 'crash2'], ['bfd', 81, 'ride'], ['bfd', 65, 'china'], ['bfd', 67, 'splash'], ['bfd', 94, 'tomHiMid'],
    ['bfd', 63, 'tomFloorLo'], ['bfd', 95, 'perc'],
  ] as const)('%s reads note %i as %s', (id, note, articulation) => {
    expect(map(id).decode.get(note)).toBe(articulation);
  });

  test.each([
    ['gm', 'rimshot', 38], ['gm', 'hatHalf', 46], ['gm', 'shaker', 70], ['gm', 'kick', 36], ['gm', 'tomFloorHi', 43],
    ['ad2', 'sidestick', 42], ['ad2', 'hatClosed', 49], ['ad2', 'crash1', 77], ['ad2', 'ride', 60],
    ['ad2', 'tomLo', 65], ['ad2', 'tomFloorHi', 65], ['ad2', 'tomFloorLo', 65],
    ['bfd', 'kick', 24], ['bfd', 'hatHalf', 46], ['bfd', 'crash1', 72], ['bfd', 'crash2', 74], ['bfd', 'perc', 83],
  ] as const)('%s plays %s on note %i', (id, articulation, note) => {
    expect(map(id).encode.get(articulation as Articulation)).toBe(note);
  });
});

describe('mapping one note between samplers', () => {
  test.each([
    ['gm', 'ad2', 42, 49],
    ['gm', 'ad2', 37, 42],
    ['gm', 'ad2', 39, undefined],
    ['ad2', 'gm', 54, 46],
    ['ad2', 'gm', 55, 46],
    ['ad2', 'gm', 37, 38],
    ['ad2', 'gm', 39, 38],
    ['ad2', 'gm', 41, 38],
    ['gm', 'bfd', 60, 83],
    ['bfd', 'gm', 83, undefined],
    ['gm', 'ad2', 20, undefined],
    ['bfd', 'ad2', 36, 65],
    ['ssd', 'toontrack', 57, 57],
  ] as const)('%s → %s: note %i becomes %s', (from, to, note, want) => {
    expect(mapNote(note, map(from), map(to))?.note).toBe(want);
  });
});
