import { describe, expect, test } from 'vitest';
import { findExportMap, type ExportMap } from '../../src/engine/exportMaps';
import { toneColor } from '../../src/engine/voices';
import { kitName, kitTiles, padLanes } from '../../src/kit/kitView';
import type { CustomPads } from '../../src/shell/settings';

const gm = findExportMap('gm')!;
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
    const tiles = kitTiles('tomas-reyes', {});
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
    expect(kitTiles('custom', pads).map((t) => [t.title, t.sub])).toEqual([
      ['Deep Kick', 'Brass Pack'],
      ['Session default', 'Session kit'],
      ['hat 3.wav', 'My Hats'],
    ]);
  });
});

describe('pad lanes', () => {
  test('General MIDI has every voice in lane order, "Closed " left out, extras sounding through their fallback', () => {
    const closed: ExportMap = { ...gm, laneNames: { ...gm.laneNames, high: 'Closed Hat' } };
    const lanes = padLanes(closed, 'mae-okafor', {});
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
    const by = Object.fromEntries(padLanes(gm, 'custom', pads).map((l) => [l.band, l]));
    expect(by.clap).toMatchObject({ via: null, sample: 'Big Clap — Pack' });
    expect(by.sidestick).toMatchObject({ via: 'snare', sample: null });
    expect(by.low).toMatchObject({ sample: null });
  });

  test('a map without the extra voices has only the nine detected pads, with its own notes', () => {
    const lanes = padLanes(bfd, 'custom', {});
    expect(lanes.map((l) => [l.band, l.note])).toEqual([
      ['low', 24], ['mid', 26], ['high', 30], ['open', 34], ['htom', 38], ['mtom', 35], ['ftom', 31], ['crash', 72], ['ride', 60],
    ]);
  });
});
