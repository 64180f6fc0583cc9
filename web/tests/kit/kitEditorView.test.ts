import { describe, expect, test } from 'vitest';
import type { VoiceId } from '../../src/engine/types';
import type { EditorEntry } from '../../src/kit/catalogue';
import {
  capRows,
  currentCategory,
  fillLabel,
  folderFillCount,
  folderOption,
  larderHasPacks,
  larderRows,
  LIST_LIMIT,
  moreHint,
  packFillCount,
  packOptions,
  sampleRows,
  saveLabel,
  type CategoryId,
} from '../../src/kit/kitEditorView';
import type { SampleFolder } from '../../src/samples/sampleFolders';

const entry = (e: Partial<EditorEntry>): EditorEntry => ({ slug: 'dust', pack: 'Dust Pack', voice: 'kick', label: 'Boom', free: false, url: 'u/boom', ...e });

const CATALOGUE: EditorEntry[] = [
  entry({ label: 'Boom', url: 'u/boom', free: true }),
  entry({ voice: 'snare', label: 'Crack', url: 'u/crack' }),
  entry({ voice: 'hat', label: 'Tick', url: 'u/tick' }),
  entry({ slug: 'brass', pack: 'Brass Pack', voice: 'kick', label: 'Thud', url: 'u/thud' }),
  // The same address listed twice by the catalogue.
  entry({ slug: 'brass', pack: 'Brass Pack', voice: 'kick', label: 'Thud again', url: 'u/thud' }),
];

const file = (rel: string, root = '/s') => ({ path: root + '/' + rel, name: rel.split('/').pop()!.replace(/\.[^.]+$/, ''), rel });

const FOLDER: SampleFolder = {
  path: '/s',
  name: 'Drums',
  files: [file('Kick 01.wav'), file('Snare 14in.wav'), file('Toms/Hit 1.wav'), file('noise.wav'), file('Crash.wav')],
};

const LANE_NAMES: Partial<Record<VoiceId, string>> = { low: 'Kick', mid: 'Snare', mtom: 'Mid tom' };
const laneName = (v: VoiceId) => LANE_NAMES[v];

describe('the category in view', () => {
  test.each<[CategoryId | null, VoiceId, CategoryId]>([
    [null, 'htom', 'toms'],
    [null, 'sidestick', 'snare'],
    [null, 'pedal', 'hat'],
    [null, 'bell', 'cym'],
    [null, 'cowbell', 'perc'],
    [null, 'low', 'kick'],
    ['perc', 'low', 'perc'],
    ['all', 'htom', 'all'],
  ])('override %s with target %s shows %s', (override, target, expected) => {
    expect(currentCategory(override, target)).toBe(expected);
  });
});

describe('the Larder rows', () => {
  test('an address the catalogue lists twice is one row, and its first title wins', () => {
    const rows = larderRows(CATALOGUE, 'all', null, '');
    expect(rows.map((r) => r.address)).toEqual(['u/boom', 'u/crack', 'u/tick', 'u/thud']);
    expect(rows.find((r) => r.address === 'u/thud')!.title).toBe('Thud');
  });

  test.each<[CategoryId, string | null, string, string[]]>([
    ['kick', null, '', ['Boom', 'Thud']],
    ['kick', 'brass', '', ['Thud']],
    ['all', null, '  dust PACK ', ['Boom', 'Crack', 'Tick']],
    ['snare', null, 'crack', ['Crack']],
    ['toms', null, '', []],
    ['perc', null, '', []],
  ])('category %s, pack %s, search "%s"', (category, pack, search, titles) => {
    expect(larderRows(CATALOGUE, category, pack, search).map((r) => r.title)).toEqual(titles);
  });

  test('a row uses the entry as the pad shot and shows FREE only for free entries', () => {
    const [boom, crack] = larderRows(CATALOGUE, 'all', null, '');
    expect(boom.shot).toEqual({ url: 'u/boom', label: 'Boom', free: true, pack: 'Dust Pack' });
    expect([boom.free, crack.free]).toEqual([true, false]);
  });

  test('packs are listed once each, by title', () => {
    expect(packOptions(CATALOGUE)).toEqual([
      { slug: 'brass', title: 'Brass Pack' },
      { slug: 'dust', title: 'Dust Pack' },
    ]);
  });
});

describe('the rows of your samples', () => {
  test('every file of every folder under "All", tagged with the lane its name puts it on', () => {
    const rows = sampleRows([FOLDER], null, 'all', '', laneName);
    expect(rows.map((r) => [r.title, r.sub, r.tag])).toEqual([
      ['Kick 01', 'Drums', 'Kick'],
      ['Snare 14in', 'Drums', 'Snare'],
      ['Hit 1', 'Drums / Toms', 'Mid tom'],
      ['noise', 'Drums', ''],
      ['Crash', 'Drums', ''],
    ]);
    expect(rows[0].shot).toEqual({ url: 'user:/s/Kick 01.wav', label: 'Kick 01', pack: 'Drums' });
  });

  test.each<[CategoryId, string, string[]]>([
    ['snare', '', ['Snare 14in']],
    ['toms', '', ['Hit 1']],
    ['cym', '', ['Crash']],
    ['all', 'DRUMS', ['Kick 01', 'Snare 14in', 'Hit 1', 'noise', 'Crash']],
    ['all', 'kick', ['Kick 01']],
    ['kick', 'snare', []],
  ])('category %s with search "%s"', (category, search, titles) => {
    expect(sampleRows([FOLDER], null, category, search, laneName).map((r) => r.title)).toEqual(titles);
  });

  test('the same file in two folders gives two rows with keys of their own', () => {
    const twin: SampleFolder = { path: '/s/Toms', name: 'Toms', files: [{ ...FOLDER.files[2], rel: 'Hit 1.wav' }] };
    const rows = sampleRows([FOLDER, twin], null, 'all', 'hit', laneName);
    expect(rows.map((r) => [r.address, r.sub])).toEqual([
      ['user:/s/Toms/Hit 1.wav', 'Drums / Toms'],
      ['user:/s/Toms/Hit 1.wav', 'Toms'],
    ]);
    expect(new Set(rows.map((r) => r.key)).size).toBe(2);
    expect(sampleRows([FOLDER, twin], '/s/Toms', 'all', '', laneName).map((r) => r.sub)).toEqual(['Toms']);
  });

  test('a folder reads as its name and file count', () => {
    expect(folderOption(FOLDER)).toBe('Drums (5)');
  });
});

describe('the list limit', () => {
  const many: SampleFolder = { path: '/k', name: 'Kicks', files: Array.from({ length: 200 }, (_, i) => file('Kick ' + i + '.wav', '/k')) };

  test('200 matching files list the first 160 and count the other 40', () => {
    const { shown, more } = capRows(sampleRows([many], null, 'kick', '', laneName));
    expect(shown).toHaveLength(LIST_LIMIT);
    expect(shown[0].title).toBe('Kick 0');
    expect(more).toBe(40);
  });

  test.each([0, 1, 160])('%i rows show whole, with nothing more', (n) => {
    expect(capRows(Array.from({ length: n }, (_, i) => i))).toEqual({ shown: Array.from({ length: n }, (_, i) => i), more: 0 });
  });

  test('161 rows leave one more', () => {
    expect(capRows(Array.from({ length: 161 }, (_, i) => i)).more).toBe(1);
  });

  test('the hint says how to narrow each list', () => {
    expect(moreHint('larder', 40)).toBe('40 more — search or pick a pack to narrow it');
    expect(moreHint('mine', 3)).toBe('3 more — search or pick a folder');
  });
});

describe('the fill and save buttons', () => {
  test('a pack fill counts the unlocked kick, snare and hat', () => {
    expect(packFillCount({})).toBe(3);
    expect(packFillCount({ low: { locked: true }, mid: { locked: false }, crash: { locked: true } })).toBe(2);
  });

  test('a folder fill counts shown unlocked pads the folder has a sound for', () => {
    // The folder's unnamed tom is dealt to the first empty tom pad, the high one.
    const shown: VoiceId[] = ['low', 'mid', 'high', 'crash', 'htom'];
    expect(folderFillCount({}, shown, FOLDER)).toBe(4);
    expect(folderFillCount({ crash: { locked: true } }, shown, FOLDER)).toBe(3);
    expect(folderFillCount({}, ['low'], undefined)).toBe(0);
  });

  test.each([
    [1, 'pack', 'Fill 1 pad from this pack'],
    [0, 'folder', 'Fill 0 pads from this folder'],
    [12, 'folder', 'Fill 12 pads from this folder'],
  ] as const)('%i pads from a %s', (n, what, label) => {
    expect(fillLabel(n, what)).toBe(label);
  });

  test('a name that a saved kit has turns Save into Overwrite, whatever blanks surround it', () => {
    const saved = new Map([['Tight', {}], ['__proto__', {}]]);
    expect(saveLabel('  Tight ', saved)).toBe('Overwrite');
    expect(saveLabel('__proto__', saved)).toBe('Overwrite');
    expect(saveLabel('toString', saved)).toBe('Save');
  });
});

describe('what The Larder offers', () => {
  test.each([
    { name: 'a catalogue with packs', entries: CATALOGUE, offers: true },
    { name: 'a catalogue still loading', entries: null, offers: true },
    { name: 'no catalogue: nothing to search, pick or fill from', entries: [] as EditorEntry[], offers: false },
  ])('$name', ({ entries, offers }) => {
    expect(larderHasPacks(entries)).toBe(offers);
  });
});
