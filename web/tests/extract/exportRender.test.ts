import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { ExportFile } from '../../src/extract/exportFile';
import { exportButton, noGrooveReason, exportStatus, latestRender, objectIds, renderKey, type RenderInputs } from '../../src/extract/exportRender';

const bufferA = {};
const bufferB = {};
const grooveA = {};
const grooveB = {};

const base: RenderInputs = {
  choice: 'wav-midi',
  fileName: 'funk-midi-kit.wav',
  current: bufferA,
  final: grooveA,
  kitKey: 'mae-okafor',
  padLevels: { low: -6 },
  mix: { loop: 1, midi: 1, master: 1 },
};

describe('render keys', () => {
  const idOf = objectIds();
  const key = (over: Partial<RenderInputs>) => renderKey({ ...base, ...over }, idOf);

  test.each<[string, Partial<RenderInputs>]>([
    ['another buffer', { current: bufferB }],
    ['another groove', { final: grooveB }],
    ['another kit', { kitKey: 'custom:["a.wav"]' }],
    ['a pad level', { padLevels: { low: -6.5 } }],
    ['a new pad entry', { padLevels: { low: -6, mid: -Infinity } }],
    ['a mix level', { mix: { loop: 1, midi: 0.5, master: 1 } }],
    ['another source name', { fileName: 'other-midi-kit.wav' }],
    ['another render', { choice: 'wav-both' }],
  ])('%s makes a MIDI render another render', (_, over) => {
    expect(key(over)).not.toBe(key({}));
  });

  test('the same inputs make the same key, whatever the order of the pad entries', () => {
    expect(key({ padLevels: { low: -6, mid: 3 } })).toBe(key({ padLevels: { mid: 3, low: -6 } }));
  });

  test('the loop alone ignores the groove, the kit and the pads', () => {
    const loop = key({ choice: 'wav-loop' });
    expect(key({ choice: 'wav-loop', final: grooveB, kitKey: 'custom:x', padLevels: {} })).toBe(loop);
    expect(key({ choice: 'wav-loop', final: null })).toBe(loop);
    expect(key({ choice: 'wav-loop', mix: { loop: 0.5, midi: 1, master: 1 } })).not.toBe(loop);
  });

  test('nothing to render gives no key', () => {
    expect(key({ current: null })).toBeNull();
    expect(key({ final: null })).toBeNull();
    expect(key({ choice: 'wav-both', final: null })).toBeNull();
  });
});

describe('what the export holds', () => {
  const file = (n: number): ExportFile => ({ bytes: new Uint8Array(n), type: 'audio/wav' });
  const midi: ExportFile = { bytes: new Uint8Array(30), type: 'audio/midi' };
  const rendered = file(100);

  test.each([
    ['the render of the current inputs', { choice: 'wav-loop', wantedKey: 'k2', render: { key: 'k2', result: { file: rendered } } }, 'ready'],
    // The old render must not travel under the new inputs' name.
    ['an older render while the new one is on its way', { choice: 'wav-loop', wantedKey: 'k2', render: { key: 'k1', result: { file: rendered } } }, 'pending'],
    ['no render yet', { choice: 'wav-midi', wantedKey: 'k1', render: null }, 'pending'],
    ['nothing to render', { choice: 'wav-loop', wantedKey: null, render: { key: 'k1', result: { file: rendered } } }, 'none'],
    ['a render too large to make', { choice: 'wav-both', wantedKey: 'k1', render: { key: 'k1', result: { tooBig: true as const } } }, 'tooBig'],
    ['a render that failed', { choice: 'wav-both', wantedKey: 'k1', render: { key: 'k1', result: null } }, 'none'],
    ['a MIDI file', { choice: 'gm', grooveFile: midi, wantedKey: null, render: { key: 'k1', result: { file: rendered } } }, 'ready'],
    ['no analysis', { choice: 'agr', grooveFile: null, wantedKey: null, render: null }, 'none'],
  ])('%s: %s', (_, a, kind) => {
    const status = exportStatus({ grooveFile: null, ...a });
    expect(status.kind).toBe(kind);
    if (status.kind === 'ready') expect(status.file).toBe(a.choice === 'gm' ? midi : rendered);
  });

  test('a file past the limit is not offered', () => {
    expect(exportStatus({ choice: 'gm', grooveFile: midi, wantedKey: null, render: null, maxBytes: 29 }).kind).toBe('tooBig');
    expect(exportStatus({ choice: 'gm', grooveFile: midi, wantedKey: null, render: null, maxBytes: 30 }).kind).toBe('ready');
  });
});

describe('the Export button', () => {
  test.each([
    [{ kind: 'ready' as const, file: { bytes: new Uint8Array(1), type: 'audio/midi' as const } }, 'mid', true, 'Export .mid', false],
    [{ kind: 'pending' as const }, 'wav', true, 'Rendering .wav…', true],
    [{ kind: 'tooBig' as const }, 'wav', true, 'Too long for .wav', true],
    [{ kind: 'none' as const }, 'agr', true, 'Export .agr', true],
    [{ kind: 'pending' as const }, 'wav', false, 'Export .wav', true],
  ])('%j (.%s, groove %s) reads %j, disabled %s', (status, ext, groove, text, disabled) => {
    const b = exportButton(status, ext, groove);
    expect(b.text).toBe(text);
    expect(b.disabled).toBe(disabled);
    // A button that cannot export always says why.
    if (disabled) expect(b.reason).toBeTruthy();
  });

  test.each([
    { name: "a song's map", songMapShown: true, reason: 'Open a groove, a fill or the whole song in the editor to export it' },
    { name: 'a loop not analysed yet', songMapShown: false, reason: 'The export appears once a loop is analysed' },
  ])('without a groove the button says why: $name', ({ songMapShown, reason }) => {
    const ready = { kind: 'ready' as const, file: { bytes: new Uint8Array(1), type: 'audio/midi' as const } };
    expect(exportButton(ready, 'mid', false, noGrooveReason(songMapShown))).toEqual({ text: 'Export .mid', disabled: true, reason });
  });
});

describe('the newest render wins', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test('renders wait until their inputs settle, and only the last one runs', async () => {
    const done = vi.fn();
    const runs: string[] = [];
    const r = latestRender<string>(150, done);
    for (const k of ['a', 'b', 'c']) {
      r.request(k, () => (runs.push(k), 'bytes ' + k));
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(runs).toEqual([]);
    await vi.advanceTimersByTimeAsync(60);
    expect(runs).toEqual(['c']);
    expect(done).toHaveBeenCalledExactlyOnceWith('c', 'bytes c');
  });

  test('a render overtaken while it runs never reports', async () => {
    const done = vi.fn();
    let finish: (v: string) => void = () => {};
    const r = latestRender<string>(10, done);
    r.request('old', () => new Promise<string>((res) => (finish = res)));
    await vi.advanceTimersByTimeAsync(10);
    r.request('new', () => 'bytes new');
    finish('bytes old');
    await vi.advanceTimersByTimeAsync(10);
    expect(done.mock.calls).toEqual([['new', 'bytes new']]);
  });

  test('the same key again starts nothing; none cancels; a failed render reports null', async () => {
    const done = vi.fn();
    const job = vi.fn(() => 'x');
    const r = latestRender<string>(10, done);
    r.request('k', job);
    r.request('k', job);
    await vi.advanceTimersByTimeAsync(10);
    expect(job).toHaveBeenCalledTimes(1);

    r.request('later', job);
    r.request(null, job);
    await vi.advanceTimersByTimeAsync(10);
    expect(job).toHaveBeenCalledTimes(1);

    r.request('broken', () => {
      throw new Error('decode failed');
    });
    await vi.advanceTimersByTimeAsync(10);
    expect(done).toHaveBeenLastCalledWith('broken', null);
  });
});
