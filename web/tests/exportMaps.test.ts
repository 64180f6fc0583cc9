import { describe, expect, test } from 'vitest';
import {
  currentExportMap,
  distinctNotes,
  EXPORT_MAPS,
  findExportMap,
  isTimingTemplate,
  mapVoices,
  noteFor,
} from '../src/engine/exportMaps';
import { ALL_VOICES } from '../src/engine/voices';

const DETECTED = ['low', 'mid', 'high', 'open', 'crash', 'ride', 'htom', 'mtom', 'ftom'] as const;
const EXTRA = { sidestick: 37, clap: 39, pedal: 44, bell: 53, china: 52, cowbell: 56, tamb: 54 } as const;
const NAMES = ['KICK', 'SNARE', 'HAT', 'OPEN HAT', 'CRASH', 'RIDE', 'HI TOM', 'MID TOM', 'FLOOR TOM'];
const EXTRA_NAMES = {
  sidestick: 'SIDE STICK', clap: 'CLAP', pedal: 'PEDAL HAT', bell: 'RIDE BELL', china: 'CHINA', cowbell: 'COWBELL', tamb: 'TAMBOURINE',
};

const TABLE: [string, string, number[], boolean, string | null][] = [
  ['gm', 'General MIDI', [36, 38, 42, 46, 49, 51, 50, 47, 43], true, null],
  ['toontrack', 'Superior / EZdrummer (Toontrack)', [36, 38, 42, 46, 49, 51, 50, 47, 43], true, null],
  ['bfd', 'BFD 3', [24, 26, 30, 34, 72, 60, 38, 35, 31], false, null],
  ['ssd', 'SSD5', [36, 38, 42, 46, 49, 51, 50, 47, 43], true, null],
  ['ad2', 'Addictive Drums 2 (XLN)', [36, 38, 49, 56, 77, 60, 71, 69, 65], false, null],
  ['grooveagent', 'Groove Agent (Cubase)', [36, 38, 42, 46, 49, 51, 50, 47, 43], true, null],
  ['template', 'Groove template (single note)', Array(9).fill(37), false, 'STICK'],
  ['agr', 'Ableton groove file (.agr)', Array(9).fill(36), false, 'GROOVE'],
];

const HINTS: Record<string, string> = {
  gm: 'GM channel 10 · kick 36 / snare 38 / closed hat 42 · open hat 46 / crash 49 · ride 51 / toms 50·47·43 · unquantized',
  toontrack: 'channel 10 · Toontrack map (GM-compatible core) · kick 36 / snare center 38 / closed hat tip 42 · open hat 46 / crash 49 · ride 51 / toms 50·47·43',
  bfd: 'channel 10 · BFD3 keymap · kick hit 24 / snare hit 26 / hat closed tip 30 (not GM!) · hat open tip 34 / crash 1 hit 72 · ride 1 bow 60 / high·mid·floor tom hit 38·35·31',
  ssd: 'channel 10 · SSD5 default map (GM-aligned core) · kick 36 / snare 38 / closed hat 42 · open hat 46 / crash 49 · ride 51 / toms 50·47·43',
  ad2: "channel 10 · AD2 keymap · kick 36 / snare open hit 38 / closed hat tip 49 (42 would be AD2's sidestick) · hat open C 56 / cymbal 1 hit 77 · ride 1 tip 60 / tom 1·2·4 open hit 71·69·65",
  grooveagent: 'channel 10 · Groove Agent SE/5 acoustic kits (GM-aligned pads) · kick C1 36 / snare D1 38 / closed hat F#1 42 · open hat A#1 46 / crash C#2 49 · ride 51 / toms 50·47·43',
  template: 'channel 10 · all hits on side stick 37 · pure timing+velocity template',
  agr: ".agr for Live's Groove Pool · timing + velocity, unquantized · drop it on any clip",
};

describe('export maps', () => {
  test('the table holds the eight maps in select order, gm first', () => {
    expect(EXPORT_MAPS.map((m) => m.id)).toEqual(TABLE.map((r) => r[0]));
  });

  test.each(TABLE)('%s: label, notes and lane names', (id, label, notes, extras, laneName) => {
    const map = findExportMap(id)!;
    expect(map.label).toBe(label);
    DETECTED.forEach((v, i) => {
      expect(noteFor(map, v)).toBe(notes[i]);
      expect(map.laneNames[v]).toBe(laneName ?? NAMES[i]);
    });
    for (const [v, note] of Object.entries(EXTRA)) {
      expect(noteFor(map, v)).toBe(extras ? note : undefined);
      expect(map.laneNames[v as keyof typeof EXTRA]).toBe(extras ? EXTRA_NAMES[v as keyof typeof EXTRA] : undefined);
    }
    expect(mapVoices(map)).toEqual(ALL_VOICES.filter((v) => extras || (DETECTED as readonly string[]).includes(v)));
    expect(mapVoices(map)).toHaveLength(extras ? 16 : 9);
  });

  test.each(Object.entries(HINTS))('%s hint', (id, hint) => {
    expect(findExportMap(id)!.hint).toBe(hint);
  });

  test('every note is a MIDI note number', () => {
    for (const m of EXPORT_MAPS) for (const n of Object.values(m.notes)) expect(n).toSatisfy((x: number) => Number.isInteger(x) && x >= 0 && x <= 127);
  });

  test.each([
    ['a map id', 'bfd', 'bfd'],
    ['a WAV render', 'wav-loop', 'gm'],
    ['an id the table does not hold', 'mpc', 'gm'],
    ['nothing stored', null, 'gm'],
    ['an inherited property name', 'toString', 'gm'],
  ])('the current map for %s is %s', (_name, choice, want) => {
    expect(currentExportMap(choice).id).toBe(want);
  });

  test('an id the table does not hold is found as nothing', () => {
    expect(findExportMap('GM')).toBeUndefined();
    expect(noteFor(findExportMap('gm')!, 'constructor')).toBeUndefined();
  });

  test.each([
    ['template', true, [36, 38, 42]],
    ['agr', true, [36, 38, 42]],
    ['ad2', false, [36, 38, 49]],
    ['bfd', false, [24, 26, 30]],
  ])('%s: timing template %s; previews play %j', (id, template, want) => {
    const map = findExportMap(id)!;
    expect(isTimingTemplate(map)).toBe(template);
    const notes = distinctNotes(map);
    expect([notes.low, notes.mid, notes.high]).toEqual(want);
  });
});
