import { describe, expect, test } from 'vitest';
import type { VoiceId } from '../../src/engine/types';
import { ARTIST_KITS, builtInUrl } from '../../src/kit/builtInKits';
import { type CatalogueEntry, entryUrl } from '../../src/kit/catalogue';
import { clampPadDb, padGain, setPadLevel } from '../../src/kit/padLevels';
import {
  abSwitch,
  assignShot,
  fillFromFolder,
  fillFromPack,
  type KitState,
  randomKit,
  saveKit,
  selectKit,
  selectSavedKit,
  shuffleUnlocked,
  stepPad,
  toggleLock,
  type UserSamples,
} from '../../src/kit/padOps';

const ARTIST = ARTIST_KITS[0].slug;
const OTHER = ARTIST_KITS[1].slug;

const entry = (e: Partial<CatalogueEntry>): CatalogueEntry => ({ slug: ARTIST, pack: 'Pack A', voice: 'kick', label: 'Kick', free: true, file: 'k.wav', ...e });

const CATALOGUE: CatalogueEntry[] = [
  entry({ voice: 'kick', label: 'Boom', file: 'boom.wav' }),
  entry({ voice: 'snare', label: 'Crack', file: 'crack.wav' }),
  entry({ voice: 'hat', label: 'Tick', file: 'tick.wav' }),
  entry({ slug: 'other', pack: 'Pack B', voice: 'kick', label: 'Thud', file: 'thud.wav' }),
  entry({ slug: 'other', pack: 'Pack B', voice: 'kick', label: 'Knock', file: 'knock.wav', free: false }),
];

const state = (s: Partial<KitState> = {}): KitState => ({ kitId: 'custom', previousKitId: ARTIST, pads: {}, saved: new Map(), ...s });
const urlOf = (s: KitState, v: VoiceId) => s.pads[v]?.shot?.url;

// Two folders; each file name says its voice.
const USER: UserSamples = {
  folders: [
    { path: '/s/one', name: 'one' },
    { path: '/s/two', name: 'two' },
  ],
  filesFor: (folder, voice) =>
    voice === 'low' ? [{ path: folder.path + '/kick1.wav', name: 'kick1.wav' }, { path: folder.path + '/kick2.wav', name: 'kick2.wav' }]
    : voice === 'ride' && folder.name === 'two' ? [{ path: folder.path + '/ride.wav', name: 'ride.wav' }]
    : [],
};

describe('pad levels', () => {
  test.each([
    { db: 0, gain: 1 },
    { db: -6, gain: Math.pow(10, -6 / 20) },
    { db: 6, gain: Math.pow(10, 6 / 20) },
    { db: 200, gain: Math.pow(10, 6 / 20) }, // a hand-edited level is held to the fader's top
    { db: -300, gain: Math.pow(10, -48 / 20) },
    { db: -Infinity, gain: 0 },
    { db: NaN, gain: 1 },
  ])('a pad at $db dB plays at gain $gain', ({ db, gain }) => {
    expect(padGain({ low: db }, 'low')).toBeCloseTo(gain, 10);
  });

  test('a voice without an entry is at 0 dB, whatever the record inherits', () => {
    expect(padGain({ mid: -12 }, 'low')).toBe(1);
    expect(padGain(Object.create({ low: -Infinity }), 'low')).toBe(1);
  });

  test('setting 0 dB or none removes the entry; other levels are held to the fader range', () => {
    expect(setPadLevel({ low: -6, mid: 3 }, 'low', 0)).toEqual({ mid: 3 });
    expect(setPadLevel({ low: -6 }, 'low', null)).toEqual({});
    expect(setPadLevel({}, 'high', 12)).toEqual({ high: 6 });
    expect(setPadLevel({}, 'high', -Infinity)).toEqual({ high: -Infinity });
    expect(clampPadDb(-60)).toBe(-48);
  });
});

describe('kit selection', () => {
  test('selecting remembers the previous kit and the A/B switch goes back and forth', () => {
    let s = state({ kitId: ARTIST, previousKitId: ARTIST });
    s = selectKit(s, OTHER);
    expect([s.kitId, s.previousKitId]).toEqual([OTHER, ARTIST]);
    s = selectKit(s, OTHER);
    expect(s.previousKitId).toBe(ARTIST);
    s = abSwitch(s);
    expect([s.kitId, s.previousKitId]).toEqual([ARTIST, OTHER]);
  });

  test('a saved kit named __proto__ is saved and selected like any other', () => {
    let s = state({ kitId: ARTIST, pads: { low: { shot: { url: 'a.wav', label: 'A' } } } });
    s = saveKit(s, '__proto__');
    s = { ...s, pads: {} };
    s = selectSavedKit(s, '__proto__');
    expect(s.kitId).toBe('custom');
    expect(urlOf(s, 'low')).toBe('a.wav');
    expect(Object.getPrototypeOf(s.pads)).toBe(Object.prototype);
  });
});

describe('pad edits', () => {
  test("editing a pad of an artist kit selects the custom kit with the artist's kick, snare and hat copied in", () => {
    const s = assignShot(state({ kitId: ARTIST, previousKitId: OTHER, pads: { low: { locked: true } } }), CATALOGUE, 'ride', { url: 'r.wav', label: 'R' });
    expect([s.kitId, s.previousKitId]).toEqual(['custom', ARTIST]);
    expect(urlOf(s, 'low')).toBe(entryUrl(CATALOGUE[0]));
    expect(s.pads.low?.locked).toBe(true);
    expect(s.pads.low?.shot).toEqual({ url: entryUrl(CATALOGUE[0]), label: 'Boom', free: true, pack: 'Pack A' });
    expect(urlOf(s, 'mid')).toBe(entryUrl(CATALOGUE[1]));
    expect(urlOf(s, 'ride')).toBe('r.wav');
  });

  test('editing an artist kit without a catalogue copies nothing in', () => {
    const s = toggleLock(state({ kitId: ARTIST }), [], 'mid');
    expect(s.kitId).toBe('custom');
    expect(s.pads).toEqual({ mid: { locked: true } });
  });

  test.each([
    { name: 'stepping back from a sound not among three candidates takes the second', current: 'x.wav', dir: -1 as const, want: 1 },
    { name: 'stepping forward from a sound not among them takes the first', current: 'x.wav', dir: 1 as const, want: 0 },
    { name: 'stepping forward from the last wraps to the first', current: 'c.wav', dir: 1 as const, want: 0 },
    { name: 'stepping back from the first wraps to the last', current: 'a.wav', dir: -1 as const, want: 2 },
  ])('$name', ({ current, dir, want }) => {
    const catalogue = ['a.wav', 'b.wav', 'c.wav'].map((file) => entry({ voice: 'snare', file, label: file }));
    const urlOfFile = (f: string) => entryUrl(entry({ voice: 'snare', file: f }));
    const start = state({ pads: { mid: { shot: { url: current === 'x.wav' ? 'x.wav' : urlOfFile(current), label: '' } } } });
    const result = stepPad(start, catalogue, USER, 'mid', dir);
    if (!('state' in result)) throw new Error('expected a step');
    expect(urlOf(result.state, 'mid')).toBe(entryUrl(catalogue[want]));
    expect(result.preview.url).toBe(entryUrl(catalogue[want]));
  });

  test('stepping a user sample moves within its own folder; a pad with no candidate opens the KIT EDITOR', () => {
    const start = state({ pads: { low: { shot: { url: 'user:/s/two/kick1.wav', label: 'kick1.wav', pack: 'two' } } } });
    const result = stepPad(start, CATALOGUE, USER, 'low', 1);
    if (!('state' in result)) throw new Error('expected a step');
    expect(result.state.pads.low?.shot).toEqual({ url: 'user:/s/two/kick2.wav', label: 'kick2.wav', pack: 'two' });
    expect(stepPad(state(), CATALOGUE, USER, 'crash', 1)).toEqual({ openEditor: 'crash' });
  });

  test('random kit with an empty catalogue labels each pad with its built-in kit and stem, locks ignored', () => {
    // Indexes 0 (Session), 4 (Rock), 5 (Indie Rock) of the six built-in kits.
    const draws = [0.01, 0.7, 0.99];
    const s = randomKit(state({ kitId: ARTIST, pads: { low: { locked: true, shot: { url: 'mine.wav', label: 'Mine' } }, ride: { shot: { url: 'r.wav', label: 'R' } } } }), [], () => draws.shift()!);
    expect(s.kitId).toBe('custom');
    expect(s.pads.low).toEqual({ locked: true, shot: { url: builtInUrl('session', 'kick'), label: 'Session Kit kick' } });
    expect(s.pads.mid?.shot).toEqual({ url: builtInUrl('rock', 'snare'), label: 'Rock Kit snare' });
    expect(s.pads.high?.shot).toEqual({ url: builtInUrl('indie', 'hat'), label: 'Indie Rock Kit hat' });
    expect(urlOf(s, 'ride')).toBe('r.wav');
  });

  test('random kit from the catalogue labels with the pack and clears a voice the catalogue lacks', () => {
    const noHats = CATALOGUE.filter((e) => e.voice !== 'hat');
    const s = randomKit(state({ pads: { high: { shot: { url: 'h.wav', label: 'H' } } } }), noHats, () => 0.99);
    expect(s.pads.low?.shot).toEqual({ url: entryUrl(CATALOGUE[4]), label: 'Knock — Pack B', free: false });
    expect(s.pads.high?.shot).toBeUndefined();
  });

  test('shuffle and fills leave a locked pad alone', () => {
    const locked = state({ pads: { low: { locked: true, shot: { url: 'mine.wav', label: 'Mine' } } } });
    const shuffled = shuffleUnlocked(locked, CATALOGUE, USER, () => 0);
    expect(urlOf(shuffled, 'low')).toBe('mine.wav');
    expect(urlOf(shuffled, 'mid')).toBe(entryUrl(CATALOGUE[1]));
    expect(urlOf(shuffled, 'ride')).toBe('user:/s/two/ride.wav');
    expect(urlOf(fillFromPack(locked, CATALOGUE, 'other'), 'low')).toBe('mine.wav');
    const filled = fillFromFolder(locked, CATALOGUE, USER, '/s/two');
    expect(urlOf(filled, 'low')).toBe('mine.wav');
    expect(urlOf(filled, 'ride')).toBe('user:/s/two/ride.wav');
  });

  test('fill from a pack takes its first entry per voice; an unknown folder changes nothing', () => {
    const s = fillFromPack(state(), CATALOGUE, 'other');
    expect(s.pads.low?.shot).toEqual({ url: entryUrl(CATALOGUE[3]), label: 'Thud', free: true, pack: 'Pack B' });
    expect(s.pads.mid).toBeUndefined();
    const untouched = state();
    expect(fillFromFolder(untouched, CATALOGUE, USER, '/nowhere')).toBe(untouched);
  });

  test('shuffle keeps a user sample pad on user samples while there are any', () => {
    const s = shuffleUnlocked(state({ pads: { low: { shot: { url: 'user:/s/one/kick1.wav', label: 'kick1.wav', pack: 'one' } } } }), CATALOGUE, USER, () => 0.99);
    expect(urlOf(s, 'low')).toBe('user:/s/two/kick2.wav');
  });
});
