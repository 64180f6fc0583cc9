import { describe, expect, test, vi } from 'vitest';
import type { AudioBufferLike, VoiceId } from '../../src/engine/types';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { ARTIST_KITS, builtInUrl, sessionUrl } from '../../src/kit/builtInKits';
import { type CatalogueEntry, createCatalogueLoader, entryUrl } from '../../src/kit/catalogue';
import { createKitResolver, kitAddresses, kitCacheKey, normalisePeak } from '../../src/kit/resolveKit';
import type { CustomPads } from '../../src/shell/settings';

const ARTIST = ARTIST_KITS[0].slug;

/** A sound whose length tells which address it came from (its level is normalised away). */
const soundOf = (frames: number) => makeAudioBuffer([new Float32Array(frames).fill(0.5)], 44100);

/** Samples served by address, as the frame count of their sound; any other address fails with 404. */
function library(served: Record<string, number>, catalogue: Partial<CatalogueEntry>[] = []) {
  const loads: string[] = [];
  const warnings: unknown[][] = [];
  const bytesOf = (url: string) => new TextEncoder().encode(url);
  const fetchBytes = async (url: string) => {
    loads.push(url);
    if (!(url in served)) throw new Error('404');
    return bytesOf(url);
  };
  const sources = {
    fetchBytes,
    readUserSample: (path: string) => fetchBytes('user:' + path),
    decode: async (bytes: ArrayBuffer | Uint8Array) => soundOf(served[new TextDecoder().decode(bytes as Uint8Array)]),
    warn: (...args: unknown[]) => void warnings.push(args),
  };
  const entries = catalogue.map((e) => ({ slug: ARTIST, pack: 'Pack', voice: 'kick', label: 'L', free: true, file: 'f.wav', ...e }));
  const loader = createCatalogueLoader(async () => ({ ok: true, json: async () => ({ samples: entries }) }));
  return { sources, loader, loads, warnings };
}

const idOf = (kit: Partial<Record<VoiceId, AudioBufferLike>>, v: VoiceId) => kit[v]?.length;

describe('resolveKit fallbacks', () => {
  const session = (v: VoiceId) => sessionUrl(v)!;

  test('an artist kit without catalogue entries plays the Session Kit, and voices without a stem have no sample', async () => {
    const stems: VoiceId[] = ['low', 'mid', 'high', 'open', 'crash', 'ride', 'htom', 'mtom', 'ftom'];
    const { sources, loader } = library(Object.fromEntries(stems.map((v, i) => [session(v), i + 1])));
    const kit = await createKitResolver(sources, loader).resolve(ARTIST, {});
    expect(Object.keys(kit).sort()).toEqual([...stems].sort());
    stems.forEach((v, i) => expect(idOf(kit, v), v).toBe(i + 1));
  });

  interface AddressCase {
    name: string;
    kitId: string;
    pads: CustomPads;
    catalogue: Partial<CatalogueEntry>[];
    expect: Partial<Record<VoiceId, string | undefined>>;
  }
  test.each<AddressCase>([
    {
      name: "an artist kit takes its pack's first free kick and the Session Kit for the rest",
      kitId: ARTIST,
      pads: {},
      catalogue: [
        { voice: 'kick', label: 'Paid', free: false, file: 'paid.wav' },
        { voice: 'kick', label: 'Free', free: true, file: 'free.wav' },
        { voice: 'kick', label: 'Other pack', free: true, file: 'other.wav', slug: 'somebody-else' },
      ],
      expect: { low: entryUrl({ slug: ARTIST, voice: 'kick', file: 'free.wav' }), mid: session('mid') },
    },
    {
      name: 'a custom pad without a shot plays the Session Kit',
      kitId: 'custom',
      pads: { low: { shot: { url: 'k.wav', label: 'K' } } },
      catalogue: [],
      expect: { low: 'k.wav', mid: session('mid'), sidestick: undefined },
    },
    {
      name: 'a custom shot of another voice is played as given',
      kitId: 'custom',
      pads: { sidestick: { shot: { url: 'user:/s/rim.wav', label: 'rim' } } },
      catalogue: [],
      expect: { sidestick: 'user:/s/rim.wav' },
    },
  ])('$name', ({ kitId, pads, catalogue, expect: want }) => {
    const list = catalogue.map((e): CatalogueEntry => ({ slug: ARTIST, pack: 'P', voice: 'kick', label: 'x', free: true, file: 'f.wav', ...e }));
    const addresses = kitAddresses(kitId, pads, list);
    for (const [voice, url] of Object.entries(want)) expect(addresses[voice as VoiceId], voice).toBe(url);
  });

  const MOVED = entryUrl({ slug: 'new', voice: 'kick', file: 'moved.wav' });
  interface FallbackCase {
    name: string;
    shot: { url: string; label: string };
    served: Record<string, number>;
    catalogue: Partial<CatalogueEntry>[];
    plays: number | undefined;
  }
  test.each<FallbackCase>([
    {
      name: 'a failed catalogue shot is found again in the catalogue by its name before the " — "',
      shot: { url: 'larderapi/plugin/oneshots/audio/old/kick/gone.wav', label: 'Thump — Old Pack' },
      served: { [MOVED]: 2, [session('low')]: 3 },
      catalogue: [{ voice: 'kick', label: 'Thump', file: 'moved.wav', slug: 'new' }],
      plays: 2,
    },
    {
      name: 'a failed shot that the catalogue lacks for its voice falls to the Session Kit',
      shot: { url: 'gone.wav', label: 'Thump' },
      served: { [MOVED]: 2, [session('low')]: 3 },
      catalogue: [{ voice: 'snare', label: 'Thump', file: 'moved.wav', slug: 'new' }],
      plays: 3,
    },
    {
      name: 'a failed user sample skips the catalogue and falls to the Session Kit',
      shot: { url: 'user:/home/me/kick.wav', label: 'Thump' },
      served: { [MOVED]: 2, [session('low')]: 3 },
      catalogue: [{ voice: 'kick', label: 'Thump', file: 'moved.wav', slug: 'new' }],
      plays: 3,
    },
    {
      name: 'a catalogue entry that fails too falls to the Session Kit',
      shot: { url: 'gone.wav', label: 'Thump' },
      served: { [session('low')]: 3 },
      catalogue: [{ voice: 'kick', label: 'Thump', file: 'moved.wav', slug: 'new' }],
      plays: 3,
    },
    {
      name: 'when every fallback fails the voice has no sample',
      shot: { url: 'gone.wav', label: 'Thump' },
      served: {},
      catalogue: [],
      plays: undefined,
    },
  ])('$name', async ({ shot, served, catalogue, plays }) => {
    const { sources, loader, warnings } = library(served, catalogue);
    const kit = await createKitResolver(sources, loader).resolve('custom', { low: { shot } });
    expect(idOf(kit, 'low')).toBe(plays);
    expect(warnings[0][0]).toBe('kit: low sample failed (' + shot.url + '):');
    expect((warnings[0][1] as Error).message).toBe('404');
  });

  test('a fallback is tried in order and the Session Kit only when it differs from the failed address', async () => {
    const { sources, loader, loads } = library({});
    await createKitResolver(sources, loader).resolve('custom', { low: { shot: { url: sessionUrl('low')!, label: 'Session Kit kick' } } });
    expect(loads.filter((u) => u === sessionUrl('low'))).toHaveLength(1);
  });
});

describe('resolveKit normalisation', () => {
  test.each([
    { peak: 0.5, after: 0.89 },
    { peak: 0.95, after: 0.89 },
    { peak: -0.3, after: -0.89 },
    { peak: 0.88, after: 0.88 }, // within 0.02 of the target: left alone
    { peak: 0.905, after: 0.905 },
    { peak: 0.00005, after: 0.00005 }, // near silence is not blown up
    { peak: 0, after: 0 },
  ])('a sound peaking at $peak peaks at $after', ({ peak, after }) => {
    const left = new Float32Array([peak / 2, peak, 0]);
    const right = new Float32Array([peak / 4, 0, -peak / 2]);
    const out = normalisePeak(makeAudioBuffer([left, right], 44100));
    expect(out.getChannelData(0)[1]).toBeCloseTo(after, 5);
    // the other channel is scaled by the same factor
    expect(out.getChannelData(1)[2]).toBeCloseTo(-after / 2, 5);
  });
});

describe('resolveKit cache', () => {
  test('custom kits whose addresses would join into the same text are two kits', async () => {
    const { sources, loader } = library({ 'user:/a|b': 0.1, 'user:/c': 0.2, 'user:/a': 0.3, 'user:/b|c': 0.4 });
    const decode = vi.fn(sources.decode);
    const resolver = createKitResolver({ ...sources, decode }, loader);
    const one: CustomPads = { low: { shot: { url: 'user:/a|b', label: '' } }, mid: { shot: { url: 'user:/c', label: '' } } };
    const two: CustomPads = { low: { shot: { url: 'user:/a', label: '' } }, mid: { shot: { url: 'user:/b|c', label: '' } } };
    expect(kitCacheKey('custom', kitAddresses('custom', one, []))).not.toBe(kitCacheKey('custom', kitAddresses('custom', two, [])));
    await resolver.resolve('custom', one);
    const calls = decode.mock.calls.length;
    await resolver.resolve('custom', two);
    expect(decode.mock.calls.length).toBeGreaterThan(calls);
  });

  test('a kit is resolved once while cached, and the least recently used kit is forgotten past the bound', async () => {
    const served = { 'a.wav': 0.5, 'b.wav': 0.5, 'c.wav': 0.5 };
    const { sources, loader, loads } = library(served);
    const resolver = createKitResolver(sources, loader, { maxKits: 2 });
    const kitWith = (url: string): CustomPads => ({ low: { shot: { url, label: '' } } });
    const count = (url: string) => loads.filter((u) => u === url).length;
    await Promise.all([resolver.resolve('custom', kitWith('a.wav')), resolver.resolve('custom', kitWith('a.wav'))]);
    expect(count('a.wav')).toBe(1);
    await resolver.resolve('custom', kitWith('b.wav'));
    await resolver.resolve('custom', kitWith('a.wav')); // a is now the most recent
    await resolver.resolve('custom', kitWith('c.wav')); // b goes
    await resolver.resolve('custom', kitWith('a.wav'));
    expect(count('a.wav')).toBe(1);
    await resolver.resolve('custom', kitWith('b.wav'));
    expect(count('b.wav')).toBe(2);
  });

  test('an artist kit resolved while the catalogue failed stays on the Session Kit', async () => {
    const failing = createCatalogueLoader(async () => {
      throw new Error('offline');
    });
    const { sources } = library({ [sessionUrl('low')!]: 0.5 });
    const kit = await createKitResolver(sources, failing).resolve(ARTIST, {});
    expect(kit.low).toBeDefined();
    expect(failing.loaded()).toEqual([]);
  });
});

test('built-in one-shots are addressed beside the page script by their embedded names', () => {
  expect(builtInUrl('session', 'kick')).toMatch(/\/kick-7QJLqPNU\.wav$/);
  expect(builtInUrl('rock', 'hat')).toMatch(/\/hat-DjEKkJJx\.wav$/);
  expect(builtInUrl('jazz', 'ride')).toBeUndefined();
});
