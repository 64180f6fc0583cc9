import { describe, expect, test } from 'vitest';
import { EXPORT_MAPS } from '../../src/engine/exportMaps';
import { exportChoiceOf, exportExtension, exportFileName, exportLabel, EXPORT_CHOICE_IDS, MAX_BASE_CHARS } from '../../src/extract/exportChoice';

describe('export file names', () => {
  test.each([
    ['DAW capture 3 · auto-loop 4 bars', 'toontrack', 'daw-capture-3-auto-loop-4-bars-groove-toontrack.mid'],
    ['Funk Break.wav', 'gm', 'funk-break-groove.mid'],
    ['Funk Break.wav', 'wav-both', 'funk-break-loop-plus-midi.wav'],
    ['Funk Break.wav', 'wav-loop', 'funk-break-loop.wav'],
    ['Funk Break.wav', 'wav-midi', 'funk-break-midi-kit.wav'],
    ['Funk Break.wav', 'agr', 'funk-break-groove.agr'],
    ['Funk Break.wav', 'template', 'funk-break-groove-template.mid'],
    ['Funk Break.wav', 'ad2', 'funk-break-groove-ad2.mid'],
    // Only the last extension goes; a name ending in a dot keeps everything.
    ['my.loop take 2', 'gm', 'my-groove.mid'],
    ['loop.', 'gm', 'loop-groove.mid'],
    ['--Tight__Pocket--.aiff', 'gm', 'tight__pocket-groove.mid'],
  ])('%j with %s is %s', (name, choice, file) => {
    expect(exportFileName(name, choice)).toBe(file);
  });

  test.each([
    ['no source', null],
    ['an empty name', ''],
    ['only symbols', '★ ☆ !!!'],
    ['letters outside ASCII', 'Ритм босса-новы'],
    ['only an extension', '.wav'],
    ['a lone dot', '.'],
  ])('%s exports as groove-groove.mid, never a name that starts with a hyphen', (_, name) => {
    expect(exportFileName(name, 'gm')).toBe('groove-groove.mid');
  });

  test('a very long name is cut to a base of at most 100 characters, without a hyphen at the cut', () => {
    const long = 'a'.repeat(99) + ' b' + 'c'.repeat(400) + '.wav';
    const name = exportFileName(long, 'grooveagent');
    expect(name).toBe('a'.repeat(99) + '-groove-grooveagent.mid');
    const base = exportFileName('x'.repeat(1000), 'wav-both').replace('-loop-plus-midi.wav', '');
    expect(base).toBe('x'.repeat(MAX_BASE_CHARS));
    // Far inside the 255 bytes a Linux file name may hold, whatever the choice.
    for (const choice of EXPORT_CHOICE_IDS) expect(new TextEncoder().encode(exportFileName('é'.repeat(300) + 'y'.repeat(300), choice)).length).toBeLessThan(160);
  });
});

describe('export choice', () => {
  test.each([
    ['gm', 'gm'],
    ['bfd', 'bfd'],
    ['agr', 'agr'],
    ['wav-midi', 'wav-midi'],
    ['gone', 'gm'],
    ['', 'gm'],
    ['GM', 'gm'],
    ['__proto__', 'gm'],
    [null, 'gm'],
    [7, 'gm'],
  ])('%j is taken as %s', (id, choice) => {
    expect(exportChoiceOf(id)).toBe(choice);
  });

  test('offers every export map, then the three WAV renders', () => {
    expect(EXPORT_CHOICE_IDS).toEqual([...EXPORT_MAPS.map((m) => m.id), 'wav-loop', 'wav-midi', 'wav-both']);
  });

  test.each([
    ['gm', 'mid', 'General MIDI'],
    ['toontrack', 'mid', 'Superior / EZdrummer (Toontrack)'],
    ['agr', 'agr', 'Ableton groove file (.agr)'],
    ['wav-loop', 'wav', 'Current Loop (.wav)'],
    ['wav-both', 'wav', 'MIDI + Current Loop (.wav)'],
    ['odd', 'mid', 'odd'],
  ])('%s is a .%s export labelled %j', (choice, ext, label) => {
    expect(exportExtension(choice)).toBe(ext);
    expect(exportLabel(choice)).toBe(label);
  });
});
