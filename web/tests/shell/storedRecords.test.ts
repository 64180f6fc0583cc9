// The readers of stored records keyed by names from storage (pads by voice, levels by voice,
// saved kits by name), fed with the keys that an object treats specially and with seeded
// random records: every stored entry comes back as an entry, and nothing reaches a prototype.
import { afterEach, describe, expect, test } from 'vitest';
import { readKitPads, readPadKits, readPadLevels, writeKitPads, type CustomPads, type StorageLike } from '../../src/shell/settings';

function store(entries: Record<string, string> = {}): StorageLike & { data: Map<string, string> } {
  const data = new Map(Object.entries(entries));
  return { data, getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v) };
}

const k = (name: string) => 'larder.thimblegroove.' + name;
const SHOT = { url: 'user:/home/a/kick.wav', label: 'kick' };
const SPECIAL_KEYS = ['__proto__', 'constructor', 'prototype', 'toString', 'hasOwnProperty', 'valueOf'];

/** The record's own entries, whatever its prototype. */
const ownEntries = (r: object) => Object.keys(r).sort();

afterEach(() => {
  // A reader that wrote through a prototype would have changed every object of the page.
  const plain = {} as Record<string, unknown>;
  expect([plain.shot, plain.locked, plain.low]).toEqual([undefined, undefined, undefined]);
});

describe('stored pads keyed by a name an object treats specially', () => {
  test.each(SPECIAL_KEYS)('pad "%s" is an entry of its own and gives the record no prototype', (key) => {
    const text = '{' + JSON.stringify(key) + ':{"shot":' + JSON.stringify(SHOT) + ',"locked":true},"low":{"locked":false}}';
    const pads = readKitPads(store({ [k('kitpads')]: text }));
    expect(ownEntries(pads)).toEqual([key, 'low'].sort());
    expect(Object.getPrototypeOf(pads)).toBeNull();
    expect(Object.getOwnPropertyDescriptor(pads, key)?.value).toEqual({ shot: SHOT, locked: true });
    // Nothing is inherited: the record answers only for its own entries.
    expect((pads as Record<string, unknown>).shot).toBeUndefined();
  });

  test.each(SPECIAL_KEYS)('legacy pads and pad levels keyed "%s" stay entries', (key) => {
    const levels = readPadLevels(store({ [k('pads')]: '{' + JSON.stringify(key) + ':-6,"mid":-999}' }));
    expect(ownEntries(levels)).toEqual([key, 'mid'].sort());
    expect(Object.getOwnPropertyDescriptor(levels, key)?.value).toBe(-6);
    expect(Object.getPrototypeOf(levels)).toBeNull();
    const legacy = readKitPads(store({ [k('customkit')]: '{' + JSON.stringify(key) + ':' + JSON.stringify(SHOT) + ',"kick":' + JSON.stringify(SHOT) + '}' }));
    expect(ownEntries(legacy)).toEqual(['low']);
    expect(Object.getPrototypeOf(legacy)).toBeNull();
  });

  test.each(SPECIAL_KEYS)('a saved kit whose pad is keyed "%s" keeps it', (key) => {
    const text = JSON.stringify({ Mine: JSON.parse('{' + JSON.stringify(key) + ':{"shot":' + JSON.stringify(SHOT) + '}}') });
    const pads = readPadKits(store({ [k('padkits')]: text })).get('Mine')!;
    expect(ownEntries(pads)).toEqual([key]);
    expect(Object.getPrototypeOf(pads)).toBeNull();
  });
});

describe('seeded random stored pads', () => {
  let seed = 7;
  const random = () => {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    return seed / 4294967296;
  };
  const pick = <T,>(list: readonly T[]): T => list[Math.floor(random() * list.length)];
  const KEYS = [...SPECIAL_KEYS, 'low', 'mid', 'high', 'ride', '', '0', 'kick'];
  const VALUES: unknown[] = [null, 1, -999, 'x', [], true, { shot: SHOT }, { shot: { url: 7 } }, { locked: true }, { shot: SHOT, locked: 'yes' }];

  test('read back as exactly their own entries, and a write of what was read reads back the same', () => {
    for (let i = 0; i < 500; i++) {
      const parts: string[] = [];
      const keys = new Set<string>();
      for (let n = Math.floor(random() * 5); n > 0; n--) {
        const key = pick(KEYS);
        // JSON keeps the last of repeated keys; the record is judged by the keys it holds.
        keys.add(key);
        parts.push(JSON.stringify(key) + ':' + JSON.stringify(pick(VALUES)));
      }
      const text = '{' + parts.join(',') + '}';
      const parsed = JSON.parse(text) as Record<string, unknown>;
      const recordKeys = [...keys].filter((key) => typeof parsed[key] === 'object' && parsed[key] !== null && !Array.isArray(parsed[key]));
      const pads = readKitPads(store({ [k('kitpads')]: text }));
      expect(ownEntries(pads), text).toEqual(recordKeys.sort());
      const again = store();
      writeKitPads(pads as CustomPads, again);
      expect(ownEntries(readKitPads(again)), text).toEqual(ownEntries(pads));
    }
  });
});
