import { readFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import { checkEvent, EVENT_CHECKERS, EVENT_IDS, MESSAGE_TYPES, TO_NATIVE, type EventId } from '../../src/shell/bridgeSchema';

// The native side's own declarations, read from its source so that neither list can drift.
const header = readFileSync(new URL('../../../editor/BridgeProtocol.h', import.meta.url), 'utf8');

function nativeMessageTypes(): string[] {
  const list = /messageTypes\[\]\s*=\s*\{([^}]*)\}/.exec(header);
  if (!list) throw new Error('messageTypes not found in BridgeProtocol.h');
  return [...list[1].matchAll(/"([^"]+)"/g)].map((m) => m[1]);
}

function nativeEventIds(): string[] {
  return [...header.matchAll(/juce::Identifier\s+\w+\s*\{\s*"([^"]+)"\s*\}/g)].map((m) => m[1]);
}

describe('bridge schema against the native protocol', () => {
  test("the page's message types are the native dispatcher's, in its order", () => {
    expect(nativeMessageTypes()).toContain('saveExport');
    expect([...MESSAGE_TYPES]).toEqual(nativeMessageTypes());
  });

  test('the page knows every event id the native side names, and no other', () => {
    expect(nativeEventIds()).toContain('tgFromNative');
    expect([TO_NATIVE, ...EVENT_IDS].sort()).toEqual([...nativeEventIds()].sort());
  });
});

describe('event checkers', () => {
  test.each<[string, EventId, unknown, unknown]>([
    ['native state with every field', 'tgFromNative',
      { capturing: true, seconds: 1.5, hostBpm: 120, captureId: 2, previewPlaying: false, previewArmed: true, hostPlaying: true, version: '0.1.43', peaks: [0, 0.5] },
      { capturing: true, seconds: 1.5, hostBpm: 120, captureId: 2, previewPlaying: false, previewArmed: true, hostPlaying: true, version: '0.1.43', peaks: [0, 0.5] }],
    ['native state leaves out optional fields of the wrong kind', 'tgFromNative',
      { capturing: false, seconds: 0, hostBpm: 0, captureId: 0, previewPlaying: 'yes', version: 7, peaks: [0.25, 'x', null, 0.5] },
      { capturing: false, seconds: 0, hostBpm: 0, captureId: 0, peaks: [0.25, 0.5] }],
    ['native state with a tempo that is no number', 'tgFromNative', { capturing: false, seconds: 2, hostBpm: NaN, captureId: 1 },
      { capturing: false, seconds: 2, hostBpm: 0, captureId: 1 }],
    ['native state of a standalone that can play nothing', 'tgFromNative', { capturing: false, seconds: 0, hostBpm: 0, captureId: 0, previewPlaying: true, noAudioOutput: true },
      { capturing: false, seconds: 0, hostBpm: 0, captureId: 0, previewPlaying: true, noAudioOutput: true }],
    ['native state whose output flag is no true', 'tgFromNative', { capturing: false, seconds: 0, hostBpm: 0, captureId: 0, noAudioOutput: 'yes', noAudioInput: 1 },
      { capturing: false, seconds: 0, hostBpm: 0, captureId: 0 }],
    ['MIDI devices of the standalone', 'tgMidiDevices', { names: ['Keys', 3, 'Pads'] }, { names: ['Keys', 'Pads'], host: false }],
    ['MIDI devices of a plug-in', 'tgMidiDevices', { names: [], host: true }, { names: [], host: true }],
    ['a MIDI note', 'tgMidiIn', { note: 36, velocity: 127, played: false }, { note: 36, velocity: 127, played: false }],
    ['a MIDI note while the loop plays', 'tgMidiIn', { note: 36, velocity: 90, played: true, loopPosSec: 1.25 }, { note: 36, velocity: 90, played: true, loopPosSec: 1.25 }],
    ['a MIDI note whose loop position is no number or below 0', 'tgMidiIn', { note: 36, velocity: 90, played: true, loopPosSec: -1 }, { note: 36, velocity: 90, played: true }],
    ['native state while the loop plays', 'tgFromNative', { capturing: false, seconds: 0, hostBpm: 120, captureId: 0, previewPlaying: true, previewPosSec: 0.75 },
      { capturing: false, seconds: 0, hostBpm: 120, captureId: 0, previewPlaying: true, previewPosSec: 0.75 }],
    ['native state with the moment its loop position was true', 'tgFromNative', { capturing: false, seconds: 0, hostBpm: 120, captureId: 0, previewPosSec: 0.75, previewPosAt: 1.7e12 },
      { capturing: false, seconds: 0, hostBpm: 120, captureId: 0, previewPosSec: 0.75, previewPosAt: 1.7e12 }],
    ['native state whose stamp is no number', 'tgFromNative', { capturing: false, seconds: 0, hostBpm: 120, captureId: 0, previewPosSec: 0.75, previewPosAt: 'now' },
      { capturing: false, seconds: 0, hostBpm: 120, captureId: 0, previewPosSec: 0.75 }],
    ['native state whose loop position is no number', 'tgFromNative', { capturing: false, seconds: 0, hostBpm: 120, captureId: 0, previewPosSec: 'x' },
      { capturing: false, seconds: 0, hostBpm: 120, captureId: 0 }],
    ['a save', 'tgSaved', { ok: false, filename: 'a.mid', path: '/d/a.mid' }, { ok: false, filename: 'a.mid', path: '/d/a.mid' }],
    ['a save refused with its reason', 'tgSaved', { ok: false, filename: 'a.mid', path: '/d/a.mid', reason: 'read-only' },
      { ok: false, filename: 'a.mid', path: '/d/a.mid', reason: 'read-only' }],
    ['a save whose reason is no text', 'tgSaved', { ok: false, filename: 'a.mid', path: '/d/a.mid', reason: 3 },
      { ok: false, filename: 'a.mid', path: '/d/a.mid' }],
    ['a stretch result', 'tgStretchResult', { reqId: 'r1', base64: 'UklGRg==' }, { reqId: 'r1', base64: 'UklGRg==' }],
    ['a refused stretch', 'tgStretchResult', { reqId: '', error: 'bad request' }, { reqId: '', error: 'bad request' }],
    ['a restore', 'tgRestore', { uiState: '{}', name: 'Loop', bpm: 92, demo: false }, { uiState: '{}', name: 'Loop', bpm: 92, demo: false }],
    ['nothing to restore', 'tgNoRestore', {}, {}],
    ['a refused source', 'tgSourceRefused', { name: 'song.wav', reason: 'too large' }, { name: 'song.wav', reason: 'too large' }],
    ['a file drag coming over the editor', 'tgFileDrag', { over: true }, { over: true }],
    ['a file drag gone from the editor', 'tgFileDrag', { over: false, x: 3 }, { over: false }],
    ['picked samples keep only whole entries', 'tgSamplesPicked',
      { folders: [{ path: '/s', name: 's', files: [{ path: '/s/k.wav', name: 'k', rel: 'k.wav' }, { path: '/s/x.wav' }] }, { path: 3 }] },
      { folders: [{ path: '/s', name: 's', files: [{ path: '/s/k.wav', name: 'k', rel: 'k.wav' }] }] }],
    ['sample data', 'tgSampleData', { id: 's1', base64: 'QQ==' }, { id: 's1', base64: 'QQ==' }],
    ['a failed sample read', 'tgSampleData', { id: 's1', error: 'too large' }, { id: 's1', error: 'too large' }],
  ])('%s', (_name, id, payload, expected) => {
    expect(checkEvent(id, payload)).toEqual(expected);
  });

  test.each<[string, EventId, unknown]>([
    ['native state that is no object', 'tgFromNative', 'capturing'],
    ['native state without its capture id', 'tgFromNative', { capturing: false, seconds: 0, hostBpm: 0 }],
    ['native state with a text tempo', 'tgFromNative', { capturing: false, seconds: 0, hostBpm: '120', captureId: 0 }],
    ['MIDI devices as a list', 'tgMidiDevices', ['Keys']],
    ['a MIDI note beyond 127', 'tgMidiIn', { note: 128, velocity: 100, played: true }],
    ['a MIDI note of velocity 0', 'tgMidiIn', { note: 36, velocity: 0, played: true }],
    ['a MIDI note between keys', 'tgMidiIn', { note: 36.5, velocity: 100, played: true }],
    ['a save without a file name', 'tgSaved', { ok: true }],
    ['a stretch result without an id', 'tgStretchResult', { base64: 'UklGRg==' }],
    ['a stretch result with neither audio nor error', 'tgStretchResult', { reqId: 'r1' }],
    ['a restore without its edit state', 'tgRestore', { name: 'Loop', bpm: 92, demo: false }],
    ['picked samples without a folder list', 'tgSamplesPicked', { folders: 'none' }],
    ['nothing to restore as a text', 'tgNoRestore', 'none'],
    ['a refused source without its reason', 'tgSourceRefused', { name: 'song.wav' }],
    ['a file drag whose hover is a number', 'tgFileDrag', { over: 1 }],
    ['a file drag without its hover', 'tgFileDrag', {}],
    ['sample data with a number id', 'tgSampleData', { id: 1, base64: 'QQ==' }],
    ['null', 'tgSaved', null],
  ])('%s is dropped', (_name, id, payload) => {
    expect(checkEvent(id, payload)).toBeNull();
  });
});

describe('event checkers fed seeded random payloads', () => {
  let seed = 11;
  const random = () => {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    return seed / 4294967296;
  };
  const KEYS = ['capturing', 'seconds', 'hostBpm', 'captureId', 'previewPlaying', 'previewPosSec', 'previewPosAt', 'loopPosSec', 'noAudioOutput', 'noAudioInput', 'peaks', 'names', 'host', 'note', 'velocity',
    'played', 'ok', 'filename', 'path', 'reqId', 'base64', 'error', 'uiState', 'name', 'bpm', 'demo', 'reason', 'over', 'folders', 'files', 'rel', 'id', '__proto__'];
  const value = (depth: number): unknown => {
    const r = random();
    if (r < 0.1) return null;
    if (r < 0.25) return random() < 0.5;
    if (r < 0.4) return [0, 1, -1, 36, 127, 128, 0.5, NaN, Infinity][Math.floor(random() * 9)];
    if (r < 0.55) return ['', 'x', '0', 'true', '{}'][Math.floor(random() * 5)];
    if (r < 0.7 || depth > 2) return undefined;
    if (r < 0.8) return Array.from({ length: Math.floor(random() * 4) }, () => value(depth + 1));
    const o: Record<string, unknown> = {};
    for (let n = Math.floor(random() * 8); n > 0; n--) Object.defineProperty(o, KEYS[Math.floor(random() * KEYS.length)], { value: value(depth + 1), enumerable: true, configurable: true, writable: true });
    return o;
  };

  test('never throw, and what they let through passes again unchanged', () => {
    const ids = Object.keys(EVENT_CHECKERS) as EventId[];
    let passed = 0;
    for (let i = 0; i < 20000; i++) {
      const id = ids[i % ids.length];
      const payload = value(0);
      const checked = checkEvent(id, payload);
      if (checked === null) continue;
      passed++;
      expect(checkEvent(id, checked), id + ' ' + JSON.stringify(payload)).toEqual(checked);
      if (id === 'tgFromNative') expect('noAudioOutput' in (checked as object)).toBe((payload as Record<string, unknown>).noAudioOutput === true);
    }
    expect(passed).toBeGreaterThan(100);
  });
});
