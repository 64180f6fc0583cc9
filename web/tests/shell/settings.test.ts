import { describe, expect, test } from 'vitest';
import {
  applyAddressSettings,
  readExportChoice,
  readKitId,
  readKitMode,
  readKitPads,
  readLatency,
  readMidiFold,
  readMidiIn,
  readMix,
  readPadKits,
  readPadLevels,
  readSampleFolders,
  readTheme,
  readTourDone,
  readVelCurve,
  writeMix,
  writePadKits,
  writePadLevels,
  writeSampleFolders,
  type CustomPads,
  type StorageLike,
} from '../../src/shell/settings';

function store(entries: Record<string, string> = {}): StorageLike & { data: Map<string, string> } {
  const data = new Map(Object.entries(entries));
  return { data, getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v) };
}

const broken: StorageLike = {
  getItem: () => {
    throw new Error('storage disabled');
  },
  setItem: () => {
    throw new Error('quota');
  },
};

const k = (name: string) => 'larder.thimblegroove.' + name;

describe('stored settings', () => {
  test.each([
    ['theme missing', () => readTheme(store()), 'dark'],
    ['theme empty', () => readTheme(store({ 'larder.theme': '' })), 'dark'],
    ['theme unknown text is applied unchanged', () => readTheme(store({ 'larder.theme': 'sepia' })), 'sepia'],
    ['tour missing', () => readTourDone(store()), false],
    ['tour closed', () => readTourDone(store({ [k('tour')]: '1' })), true],
    ['kit mode unknown', () => readKitMode(store({ [k('kitmode')]: 'half' })), 'full'],
    ['kit mode groove', () => readKitMode(store({ [k('kitmode')]: 'groove' })), 'groove'],
    ['MIDI fold "0"', () => readMidiFold(store({ [k('midifold')]: '0' })), false],
    ['MIDI fold "1"', () => readMidiFold(store({ [k('midifold')]: '1' })), true],
    ['export map no longer known', () => readExportChoice(['gm', 'bfd', 'wav-loop'], store({ [k('map')]: 'gone' })), 'gm'],
    ['export choice of a WAV render', () => readExportChoice(['gm', 'bfd', 'wav-loop'], store({ [k('map')]: 'wav-loop' })), 'wav-loop'],
    ['kit slug that is no artist kit', () => readKitId(['ana', 'bo'], store({ [k('kit')]: 'zed' })), 'ana'],
    ['custom kit', () => readKitId(['ana', 'bo'], store({ [k('kit')]: 'custom' })), 'custom'],
    ['latency unknown', () => readLatency(store({ [k('latency')]: 'fast' })), 'interactive'],
    ['latency playback', () => readLatency(store({ [k('latency')]: 'playback' })), 'playback'],
    ['MIDI in missing', () => readMidiIn(store()), true],
    ['MIDI in "0"', () => readMidiIn(store({ [k('midiin')]: '0' })), false],
    ['MIDI in anything else', () => readMidiIn(store({ [k('midiin')]: 'no' })), true],
    ['velocity curve unknown', () => readVelCurve(store({ [k('velcurve')]: 'steep' })), 'linear'],
  ])('%s', (_name, read, expected) => {
    expect(read()).toEqual(expected);
  });

  test.each([
    ['missing', undefined],
    ['malformed JSON', '{loop:1'],
    ['not an object', '[1,1,1]'],
    ['master above 1.5', '{"loop":0.5,"midi":0.5,"master":1.6}'],
    ['a level missing', '{"loop":0.5,"midi":0.5}'],
    ['a level not a number', '{"loop":"0.5","midi":0.5,"master":1}'],
    ['a negative level', '{"loop":-0.1,"midi":0.5,"master":1}'],
  ])('mix levels %s read as all at unity', (_name, text) => {
    const s = store(text === undefined ? {} : { [k('mix')]: text });
    expect(readMix(s)).toEqual({ loop: 1, midi: 1, master: 1 });
  });

  test('valid mix levels round-trip', () => {
    const s = store();
    writeMix({ loop: 0, midi: 1.5, master: 0.7 }, s);
    expect(readMix(s)).toEqual({ loop: 0, midi: 1.5, master: 0.7 });
  });

  test('pad levels keep numbers only and read -900 or less as silent', () => {
    const s = store({ [k('pads')]: '{"low":-6,"mid":"loud","high":-999,"open":-900,"ride":-899,"crash":null}' });
    expect(readPadLevels(s)).toEqual({ low: -6, high: -Infinity, open: -Infinity, ride: -48 });
  });

  test.each([
    [200, 6],
    [6.5, 6],
    [6, 6],
    [-47.9, -47.9],
    [-48.5, -48],
    [-899.9, -48],
    [-950, -Infinity],
  ])('a stored pad level of %s dB reads as %s dB', (stored, read) => {
    expect(readPadLevels(store({ [k('pads')]: JSON.stringify({ low: stored }) })).low).toBe(read);
  });

  test('pad levels write silent as -999 and leave 0 dB out', () => {
    const s = store();
    writePadLevels({ low: -Infinity, mid: 0, high: 3 }, s);
    expect(JSON.parse(s.data.get(k('pads'))!)).toEqual({ low: -999, high: 3 });
  });

  test('custom pads drop shots held in page memory', () => {
    const pads = {
      low: { shot: { url: 'user:mem:42', label: 'dropped' }, locked: true },
      mid: { shot: { url: 'user:/home/a/snare.wav', label: 'kept' } },
    };
    expect(readKitPads(store({ [k('kitpads')]: JSON.stringify(pads) }))).toEqual({
      low: { locked: true },
      mid: { shot: { url: 'user:/home/a/snare.wav', label: 'kept' } },
    });
  });

  test('custom pads migrate from the legacy key only while the new key is absent', () => {
    const legacy = JSON.stringify({ kick: { url: 'k.wav', label: 'K' }, hat: { url: 'h.wav', label: 'H' } });
    expect(readKitPads(store({ [k('customkit')]: legacy }))).toEqual({
      low: { shot: { url: 'k.wav', label: 'K' } },
      high: { shot: { url: 'h.wav', label: 'H' } },
    });
    expect(readKitPads(store({ [k('customkit')]: legacy, [k('kitpads')]: '{}' }))).toEqual({});
  });

  test('malformed custom pads and saved kits read as empty', () => {
    expect(readKitPads(store({ [k('kitpads')]: 'nope' }))).toEqual({});
    expect(readPadKits(store({ [k('padkits')]: '[' }))).toEqual(new Map());
  });

  test('saved kits migrate each legacy kit by name', () => {
    const legacy = JSON.stringify({ Mine: { snare: { url: 's.wav', label: 'S' } } });
    expect(readPadKits(store({ [k('customkits')]: legacy }))).toEqual(new Map([['Mine', { mid: { shot: { url: 's.wav', label: 'S' } } }]]));
  });

  test('a saved kit named __proto__ is kept through a write and a read like any other', () => {
    const s = store();
    const pads = { low: { shot: { url: 'k.wav', label: 'K' } } };
    writePadKits(new Map<string, CustomPads>([['__proto__', pads], ['constructor', {}]]), s);
    const back = readPadKits(s);
    expect([...back.keys()].sort()).toEqual(['__proto__', 'constructor']);
    expect(back.get('__proto__')).toEqual(pads);
  });

  test('sample folders in page memory are neither stored nor read back', () => {
    const s = store();
    const kick = { path: '/home/a/kits/a.wav', name: 'a', rel: 'a.wav' };
    writeSampleFolders(
      [
        { path: '/home/a/kits', name: 'kits', files: [kick] },
        { path: 'mem:3', name: 'dropped', files: [] },
      ],
      s,
    );
    expect(readSampleFolders(s)).toEqual([{ path: '/home/a/kits', name: 'kits', files: [kick] }]);
    const stored = store({ [k('samplefolders')]: JSON.stringify([{ path: 'mem:1', name: 'm', files: [] }, { name: 'no path' }, 7]) });
    expect(readSampleFolders(stored)).toEqual([]);
  });

  test('storage that throws on every call gives defaults and writes fail silently', () => {
    expect(readTheme(broken)).toBe('dark');
    expect(readMix(broken)).toEqual({ loop: 1, midi: 1, master: 1 });
    expect(readKitPads(broken)).toEqual({});
    expect(() => writeMix({ loop: 1, midi: 1, master: 1 }, broken)).not.toThrow();
    expect(() => applyAddressSettings('?theme=aurora&tour=0', broken)).not.toThrow();
  });

  test.each([
    ['?theme=aurora&tour=0', { 'larder.theme': 'aurora', [k('tour')]: '1' }],
    ['?theme=&tour=1', {}],
    ['', {}],
  ])('the address %j stores its settings', (search, expected) => {
    const s = store();
    applyAddressSettings(search, s);
    expect(Object.fromEntries(s.data)).toEqual(expected);
  });
});
