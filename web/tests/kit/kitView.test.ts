import { describe, expect, test } from 'vitest';
import { findExportMap, type ExportMap } from '../../src/engine/exportMaps';
import { toneColor } from '../../src/engine/voices';
import type { CatalogueEntry } from '../../src/kit/catalogue';
import { emptyLarderText } from '../../src/kit/kitEditorView';
import { artistKitOption, kitName, kitPickerTitle, kitTiles, noCatalogueReason, padLanes, playsSessionKit } from '../../src/kit/kitView';
import type { CustomPads } from '../../src/shell/settings';

const gm = findExportMap('gm')!;

const entry = (slug: string, voice: CatalogueEntry['voice'], free = true): CatalogueEntry => ({
  slug,
  pack: slug,
  voice,
  label: slug + ' ' + voice,
  free,
  file: voice + '.wav',
});
/** Tomas Reyes's pack with all three hits, as a catalogue that serves the artist kits has it. */
const TOMAS = [entry('tomas-reyes', 'kick'), entry('tomas-reyes', 'snare'), entry('tomas-reyes', 'hat')];
const bfd = findExportMap('bfd')!;

describe('kit name', () => {
  test.each([
    ['custom', 'Custom kit'],
    ['mae-okafor', 'Mae Okafor'],
    ['no-such-pack', 'Kit'],
  ])('%s is called %s', (id, name) => expect(kitName(id)).toBe(name));
});

describe('kit tiles', () => {
  test('an artist kit reads its name and the voice over "Artist kit"', () => {
    const tiles = kitTiles('tomas-reyes', {}, TOMAS);
    expect(tiles.map((t) => [t.display, t.voice, t.title, t.sub])).toEqual([
      ['Kick', 'low', 'Tomas Reyes kick', 'Artist kit'],
      ['Snare', 'mid', 'Tomas Reyes snare', 'Artist kit'],
      ['Hat', 'high', 'Tomas Reyes hat', 'Artist kit'],
    ]);
    // The kick's tone lies 0.05 along the ramp: 0.05 / 0.34 of the way from (224, 83, 59) to (224, 164, 59).
    expect(tiles[0].color).toBe('rgb(224,95,59)');
    expect(tiles.map((t) => t.color)).toEqual([toneColor(0.05), toneColor(0.42), toneColor(0.95)]);
  });

  test('a custom kit reads each pad\'s sound; a snare without one reads "Session default" over "Session kit"', () => {
    const pads: CustomPads = {
      low: { shot: { url: 'k.wav', label: 'Deep Kick — Brass Pack' } },
      high: { shot: { url: 'user:/s/hat 3.wav', label: 'hat 3.wav', pack: 'My Hats' }, locked: true },
    };
    expect(kitTiles('custom', pads, []).map((t) => [t.title, t.sub])).toEqual([
      ['Deep Kick', 'Brass Pack'],
      ['Session default', 'Session kit'],
      ['hat 3.wav', 'My Hats'],
    ]);
  });
});

describe('pad lanes', () => {
  test('General MIDI has every voice in lane order, "Closed " left out, extras sounding through their fallback', () => {
    const closed: ExportMap = { ...gm, laneNames: { ...gm.laneNames, high: 'Closed Hat' } };
    const lanes = padLanes(closed, 'mae-okafor', {}, null);
    expect(lanes.map((l) => l.band)).toEqual([
      'low', 'mid', 'sidestick', 'clap', 'high', 'open', 'pedal', 'tamb', 'htom', 'mtom', 'ftom', 'cowbell', 'crash', 'china', 'ride', 'bell',
    ]);
    const by = Object.fromEntries(lanes.map((l) => [l.band, l]));
    expect(by.high).toMatchObject({ name: 'Hat', note: 42, via: null, sample: 'Mae Okafor hat' });
    expect(by.low).toMatchObject({ name: 'KICK', note: 36, color: '#e05f3b', sample: 'Mae Okafor kick' });
    expect(by.sidestick).toMatchObject({ via: 'snare', sample: null });
    expect(by.pedal).toMatchObject({ via: 'closed hat' });
    expect(by.china).toMatchObject({ via: 'crash' });
    expect(by.crash).toMatchObject({ via: null, sample: null });
  });

  test('a custom pad with a sound of its own plays it, not its fallback', () => {
    const pads: CustomPads = { clap: { shot: { url: 'c.wav', label: 'Big Clap — Pack' } }, low: { locked: true } };
    const by = Object.fromEntries(padLanes(gm, 'custom', pads, []).map((l) => [l.band, l]));
    expect(by.clap).toMatchObject({ via: null, sample: 'Big Clap — Pack' });
    expect(by.sidestick).toMatchObject({ via: 'snare', sample: null });
    expect(by.low).toMatchObject({ sample: null });
  });

  test('a map without the extra voices has only the nine detected pads, with its own notes', () => {
    const lanes = padLanes(bfd, 'custom', {}, []);
    expect(lanes.map((l) => [l.band, l.note])).toEqual([
      ['low', 24], ['mid', 26], ['high', 30], ['open', 34], ['htom', 38], ['mtom', 35], ['ftom', 31], ['crash', 72], ['ride', 60],
    ]);
  });
});

describe('what an artist kit plays without its pack in the catalogue', () => {
  // Tomas Reyes's pack with only a free kick; a snare that is not free does not count.
  const kickOnly = [entry('tomas-reyes', 'kick'), entry('tomas-reyes', 'snare', false), entry('ilse-varga', 'hat')];
  test.each([
    { name: 'a build without a catalogue', catalogue: [] as CatalogueEntry[], titles: ['Session Kit kick', 'Session Kit snare', 'Session Kit hat'], subs: ['No catalogue here', 'No catalogue here', 'No catalogue here'], session: true },
    { name: 'a catalogue with the pack', catalogue: TOMAS, titles: ['Tomas Reyes kick', 'Tomas Reyes snare', 'Tomas Reyes hat'], subs: ['Artist kit', 'Artist kit', 'Artist kit'], session: false },
    { name: 'a catalogue with only its free kick', catalogue: kickOnly, titles: ['Tomas Reyes kick', 'Session Kit snare', 'Session Kit hat'], subs: ['Artist kit', 'No catalogue here', 'No catalogue here'], session: false },
    { name: 'a catalogue still loading', catalogue: null, titles: ['Tomas Reyes kick', 'Tomas Reyes snare', 'Tomas Reyes hat'], subs: ['Artist kit', 'Artist kit', 'Artist kit'], session: false },
  ])('$name: the tiles and pads name what plays', ({ catalogue, titles, subs, session }) => {
    const tiles = kitTiles('tomas-reyes', {}, catalogue);
    expect(tiles.map((t) => t.title)).toEqual(titles);
    expect(tiles.map((t) => t.sub)).toEqual(subs);
    const lanes = Object.fromEntries(padLanes(gm, 'tomas-reyes', {}, catalogue).map((l) => [l.band, l.sample]));
    expect([lanes.low, lanes.mid, lanes.high]).toEqual(titles);
    expect(playsSessionKit('tomas-reyes', catalogue)).toBe(session);
    expect(artistKitOption({ slug: 'tomas-reyes', label: 'Tomas Reyes' }, catalogue)).toBe(session ? 'Tomas Reyes — Session Kit' : 'Tomas Reyes');
  });

  test('the custom kit never plays "the Session Kit" as an artist kit does', () => {
    expect(playsSessionKit('custom', [])).toBe(false);
  });

  test.each([
    { name: 'no catalogue in the build', catalogue: [] as CatalogueEntry[], base: '', title: 'Drum kit for the MIDI audition — this build has no Larder catalogue, so the artist kits play the built-in Session Kit' },
    { name: 'a catalogue that cannot be reached', catalogue: [] as CatalogueEntry[], base: 'https://content.example/api', title: 'Drum kit for the MIDI audition — the Larder can’t be reached, so the artist kits play the built-in Session Kit' },
    { name: 'one artist pack in the catalogue', catalogue: TOMAS, base: '', title: 'Drum kit for the MIDI audition — sampled from Fennel Works packs' },
    // Nothing is promised before the catalogue has answered: a build may have none.
    { name: 'a catalogue still loading', catalogue: null, base: '', title: 'Drum kit for the MIDI audition — looking for the Fennel Works packs…' },
  ])('the picker says where the artist kits come from: $name', ({ catalogue, base, title }) => {
    expect(kitPickerTitle(catalogue, base)).toBe(title);
  });

  test.each([
    ['', 'this build has no Larder catalogue', 'This build has no Larder catalogue — use Your samples for this pad.'],
    ['https://content.example/api', 'the Larder can’t be reached', 'Couldn’t reach the Larder — use Your samples for this pad.'],
  ])('with the content API "%s" the reason is "%s"', (base, reason, editorText) => {
    expect(noCatalogueReason(base)).toBe(reason);
    expect(emptyLarderText(base)).toBe(editorText);
  });
});
