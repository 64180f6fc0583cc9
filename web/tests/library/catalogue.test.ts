import { describe, expect, test } from 'vitest';
import { audioAssets, browseFailedText, DEMOTED_SLUGS, hiddenTitle, libraryPacks, loopCount, packPath, PRIORITY_SLUGS } from '../../src/library/catalogue';
import { assetAudioPath, pathSegment, previewAudioUrl } from '../../src/shell/endpoints';

const LOOPS = 'Loops and Samples';
const pack = (id: number | string, title: string, slug = 'pack-' + id, genre = LOOPS) => ({ id, slug, title, genre, artist: 'A' });
const titles = (body: unknown) => libraryPacks(body).map((p) => p.title);

describe('the library title filter', () => {
  test.each([
    ['Funk MIDI Pack', true],
    ['midi', true],
    ['Soul (MIDI)', true],
    ['Midiland Grooves', false],
    ['Amidi Breaks', false],
    ['Locked Stems', true],
    ['Multitrack Sessions Vol 2', true],
    ['MASCHINE Expansion', true],
    ['Dusty Ableton Pack', true],
    ['Pro Tools Session: Live Room', true],
    ['Drummer Sample Library', true],
    ['Pantry Staples', true],
    ['The Cellar Tapes', true],
    ['Ableton Grooves', false],
    ['Porch Light Breaks', false],
  ])('%j hidden: %s', (title, hidden) => {
    expect(hiddenTitle(title)).toBe(hidden);
  });
});

describe('the library pack list', () => {
  test('loop packs only, hidden titles dropped, priority packs first in their order, demoted packs last', () => {
    const releases = [
      pack(1, 'Plain One'),
      pack(2, 'Second Priority', PRIORITY_SLUGS[1]),
      pack(3, 'Last Demoted', DEMOTED_SLUGS[1]),
      pack(4, 'Funk MIDI Pack'),
      pack(5, 'A Synth Record', 'synth', 'Electronic'),
      pack(6, 'First Demoted', DEMOTED_SLUGS[0]),
      pack(7, 'Plain Two'),
      pack(8, 'First Priority', PRIORITY_SLUGS[0]),
      pack(9, 'Midiland Grooves'),
      pack(10, 'Fifth Priority', PRIORITY_SLUGS[4]),
    ];
    expect(titles(releases)).toEqual(['First Priority', 'Second Priority', 'Fifth Priority', 'Plain One', 'Plain Two', 'Midiland Grooves', 'First Demoted', 'Last Demoted']);
    expect(titles({ releases })).toEqual(titles(releases));
  });

  test.each<[string, unknown, string[]]>([
    ['an object without releases', { items: [pack(1, 'One')] }, []],
    ['releases that are not a list', { releases: { 0: pack(1, 'One') } }, []],
    ['a text', 'Loops and Samples', []],
    ['a number', 42, []],
    ['null', null, []],
    ['a list holding non-objects', [null, 7, 'x', [pack(1, 'Nested')], pack(2, 'Kept')], ['Kept']],
    ['a genre that differs in case', [pack(1, 'One', 'a', 'loops and samples')], []],
    ['a pack without a title', [{ id: 1, genre: LOOPS }], ['']],
    ['a title that is not text', [{ id: 1, genre: LOOPS, title: ['midi'] }], ['']],
  ])('%s gives a clean list', (_name, body, expected) => {
    expect(titles(body)).toEqual(expected);
  });

  test('fields that are not text are left out of a pack', () => {
    const [p] = libraryPacks([{ id: 3, genre: LOOPS, title: 'T', slug: 5, artist: {}, artworkUrlSm: 9 }]);
    expect(p).toEqual({ id: 3, title: 'T', genre: LOOPS, slug: undefined, artist: undefined, artworkUrlSm: undefined });
  });
});

describe('a pack answer', () => {
  test('keeps audio assets, each with the fields the browser shows', () => {
    const assets = audioAssets({
      assets: [
        { id: 'a1', type: 'audio', title: 'Groove', filename: 'g.wav', bpm: 120, waveform: { peaks: [0.5], tone: [0.2] }, extra: 1 },
        { id: 'm1', type: 'midi', title: 'Notes' },
        null,
        'audio',
        { id: 'a2', type: 'audio', filename: 'h.wav', bpm: 'fast' },
      ],
    });
    expect(assets).toEqual([
      { id: 'a1', type: 'audio', title: 'Groove', filename: 'g.wav', bpm: 120, waveform: { peaks: [0.5], tone: [0.2] } },
      { id: 'a2', type: 'audio', title: undefined, filename: 'h.wav', bpm: undefined, waveform: undefined },
    ]);
  });

  test.each([[{}], [{ assets: 'none' }], [[]], [null]])('%j has no assets', (body) => {
    expect(audioAssets(body)).toBeNull();
  });

  test('loop counts', () => {
    expect([0, 1, 2].map(loopCount)).toEqual(['0 loops', '1 loop', '2 loops']);
  });
});

describe('catalogue ids in addresses', () => {
  test.each<[unknown, string | null]>([
    ['p-17', 'p-17'],
    [17, '17'],
    ['a b/c', 'a%20b%2Fc'],
    ['../../capture.wav', '..%2F..%2Fcapture.wav'],
    ['x?limit=1#y', 'x%3Flimit%3D1%23y'],
    ['é', '%C3%A9'],
    ["it's-(1)!~*", "it's-(1)!~*"],
    // Dot segments climb folders in an address however they are written.
    ['.', null],
    ['..', null],
    ['', null],
    [null, null],
    [undefined, null],
    [{}, null],
    [Infinity, null],
  ])('%j becomes the segment %j', (id, seg) => {
    expect(pathSegment(id)).toBe(seg);
  });

  test('every path built from an id keeps it in one segment', () => {
    expect(packPath('a/b')).toBe('larderapi/releases/a%2Fb');
    expect(packPath('..')).toBeNull();
    expect(assetAudioPath('x/y?z')).toBe('larderapi/assets/x%2Fy%3Fz/preview-audio');
    expect(assetAudioPath('.')).toBeNull();
    expect(previewAudioUrl('q/r', 'https://api.example')).toBe('https://api.example/assets/q%2Fr/preview-audio');
    expect(previewAudioUrl('..', 'https://api.example')).toBeNull();
  });

  test('an encoded id stays inside its folder when the page resolves it', () => {
    const base = 'https://page.example/plugin.html';
    for (const id of ['../x', 'a/../../b', '%2e%2e', '..%2F']) {
      expect(new URL(packPath(id)!, base).pathname.startsWith('/larderapi/releases/')).toBe(true);
      expect(new URL(assetAudioPath(id)!, base).pathname).toMatch(/^\/larderapi\/assets\/[^/]+\/preview-audio$/);
    }
  });
});

describe('a pack list that could not be had', () => {
  test.each([
    ['a build that names the content API', 'https://content.example/api', "Couldn't reach the Larder — check your connection."],
    ['a build without one', '', 'This build has no Larder catalogue — the built-in loops and kits work without it.'],
  ])('%s says so', (_name, base, text) => {
    expect(browseFailedText(base)).toBe(text);
  });
});
