import { describe, expect, test, vi } from 'vitest';
import { EMPTY_SOURCE, SourceLoader, type LoadDeps, type SourceState } from '../../src/extract/load';
import type { SongMap } from '../../src/engine/songMap';
import type { AudioBufferLike } from '../../src/engine/types';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import { readWavBytes, writeWav } from '../../src/formats/wav';

const buffer = (seconds: number): AudioBufferLike => makeAudioBuffer([new Float32Array(Math.round(seconds * 1000))], 1000);

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function harness(over: Partial<LoadDeps> = {}) {
  let state: SourceState = { ...EMPTY_SOURCE };
  const busyLog: boolean[] = [];
  // The steps the workspace is told of, in order, with null for a load that has ended.
  const stages: (string | null)[] = [];
  const deps: LoadDeps = {
    decode: vi.fn(async () => buffer(8)),
    estimateTempo: vi.fn(() => 100),
    analyzeSong: vi.fn(() => {
      throw new Error('not expected');
    }),
    yieldToLoop: () => Promise.resolve(),
    uploadSource: vi.fn(),
    logError: vi.fn(),
    ...over,
  };
  const loader = new SourceLoader(deps, (p) => {
    if (p.busy !== undefined) busyLog.push(p.busy);
    if (p.loading !== undefined) stages.push(p.loading === null ? null : p.loading.stage + ' ' + p.loading.name);
    state = { ...state, ...p };
  });
  return { loader, deps, busyLog, stages, get: () => state };
}

const map = (bars: number, bpm: number, grooves: number, fills: number) =>
  ({ bars, bpm, grooves: Array(grooves).fill({}), fills: Array(fills).fill({}) }) as unknown as SongMap;

describe('loading a source', () => {
  test('encoded bytes are decoded and the given tempo is kept; decoded audio skips the decoder', async () => {
    const h = harness();
    const accepted = vi.fn();
    await h.loader.load('a.wav', new ArrayBuffer(4), 94, accepted);
    expect(accepted).toHaveBeenCalledTimes(1);
    expect(h.get()).toMatchObject({ sourceName: 'a.wav', bpmOverride: 94, tempoEstimated: false, busy: false, errorText: null });
    expect(h.get().currentBuffer).toBe(h.get().rawSource);
    expect(h.deps.estimateTempo).not.toHaveBeenCalled();
    expect(h.deps.uploadSource).toHaveBeenCalledWith('a.wav', h.get().rawSource, 94);

    const capture = buffer(4);
    await h.loader.load('DAW capture 3', capture, null);
    expect(h.deps.decode).toHaveBeenCalledTimes(1);
    expect(h.get()).toMatchObject({ currentBuffer: capture, bpmOverride: 100, tempoEstimated: true });
    // An estimated tempo is not handed on as the source's own.
    expect(h.deps.uploadSource).toHaveBeenLastCalledWith('DAW capture 3', capture, null);
  });

  test('a decoded source is analysed as the project will read it back: in the 16-bit steps it is saved in', async () => {
    // Values a resampling or 24-bit decoder gives, between the steps of a 16-bit file.
    const fine = Float32Array.from([0.1, -0.1, 0.99999, -1, 1 / 3, 0.5 + 0.4 / 32768]);
    const h = harness({ decode: async () => makeAudioBuffer([fine.slice(), fine.map((x) => -x)], 44100) });
    await h.loader.load('take.flac', new ArrayBuffer(4), 120);
    const held = h.get().currentBuffer!;
    expect(held).toBe(h.get().rawSource);
    // What the analysis sees is what a save and a reopen give back, bit for bit.
    const reopened = readWavBytes(writeWav(held))!;
    for (let c = 0; c < 2; c++) expect(Array.from(reopened.getChannelData(c))).toEqual(Array.from(held.getChannelData(c)));
    // Each sample moved to its nearest step and no further.
    expect(Array.from(held.getChannelData(0))).toEqual([3277, -3277, 32767, -32767, 10923, 16384].map((k) => Math.fround(k / 32768)));
  });

  test('no tempo at all leaves the override empty and skips the song map', async () => {
    const h = harness({ decode: async () => buffer(120), estimateTempo: () => undefined });
    await h.loader.load('long.wav', new ArrayBuffer(4), undefined);
    expect(h.get()).toMatchObject({ bpmOverride: null, tempoEstimated: false, songMapShown: false });
    expect(h.get().currentBuffer).not.toBeNull();
    expect(h.deps.analyzeSong).not.toHaveBeenCalled();
  });

  test.each([
    ['an undecodable file', async () => Promise.reject(new Error('EncodingError')), 'Couldn\'t decode "notes.wav" \u2014 is it an audio file?'],
    ['a file that decodes to no samples', async () => buffer(0), 'That file holds no audio.'],
  ])('%s leaves the current source as it was, ends busy and says why', async (_name, decode, text) => {
    const refuse = vi.fn();
    const replaceSource = vi.fn();
    const h = harness({ refuse, replaceSource });
    await h.loader.load('loop.wav', new ArrayBuffer(4), 94);
    const before = h.get();
    const accepted = vi.fn();
    (h.deps.decode as ReturnType<typeof vi.fn>).mockImplementationOnce(decode);
    expect(await h.loader.load('notes.wav', new ArrayBuffer(4), 120, accepted)).toBe(true);
    expect(h.get()).toEqual(before);
    expect(refuse).toHaveBeenCalledWith(text);
    expect(replaceSource).toHaveBeenCalledTimes(1);
    expect(accepted).not.toHaveBeenCalled();
    expect(h.busyLog).toEqual([true, false, true, false]);
  });

  test('an undecodable file is logged', async () => {
    const h = harness({ decode: async () => Promise.reject(new Error('EncodingError')) });
    await h.loader.load('notes.wav', new ArrayBuffer(4), 120);
    expect(h.deps.logError).toHaveBeenCalledWith('local file decode failed:', expect.any(Error));
    expect(h.get()).toMatchObject({ busy: false, currentBuffer: null, sourceName: null });
  });

  test('of two loads started back to back only the second one remains; busy ends when it ends', async () => {
    const first = deferred<AudioBufferLike>();
    const second = deferred<AudioBufferLike>();
    const decode = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const h = harness({ decode });
    const p1 = h.loader.load('one.wav', new ArrayBuffer(4), 90);
    const p2 = h.loader.load('two.wav', new ArrayBuffer(4), 110);
    const b2 = buffer(3);
    second.resolve(b2);
    expect(await p2).toBe(true);
    first.resolve(buffer(5));
    expect(await p1).toBe(false);
    expect(h.get()).toMatchObject({ sourceName: 'two.wav', bpmOverride: 110, currentBuffer: b2, busy: false });
    expect(h.busyLog).toEqual([true, true, false]);

    // The older load failing late changes nothing either.
    const third = deferred<AudioBufferLike>();
    const h2 = harness({ decode: vi.fn().mockReturnValueOnce(third.promise).mockResolvedValueOnce(b2) });
    const late = h2.loader.load('bad.wav', new ArrayBuffer(4), 90);
    await h2.loader.load('good.wav', new ArrayBuffer(4), 90);
    third.reject(new Error('late'));
    await late;
    expect(h2.get()).toMatchObject({ sourceName: 'good.wav', errorText: null, currentBuffer: b2 });
  });

  // 24 bars at 120 BPM are exactly 48 seconds.
  test.each([
    ['a usable map is shown instead of a loop', 48, map(24, 120, 1, 0), { songMapShown: true, currentBuffer: null, bpmOverride: 120 }],
    ['a refined tempo more than 0.05 away replaces the given one', 60, map(30, 121.2, 0, 1), { songMapShown: true, bpmOverride: 121.2 }],
    ['a refined tempo 0.05 away or less is ignored', 60, map(30, 120.05, 2, 0), { songMapShown: true, bpmOverride: 120 }],
    ['a map of fewer than 24 bars leaves the whole source as the loop', 60, map(23, 120, 2, 2), { songMapShown: false, songMap: null }],
    ['a map with no groove and no fill leaves the whole source as the loop', 60, map(30, 120, 0, 0), { songMapShown: false, songMap: null }],
  ])('%s', async (_, seconds, songMap, expected) => {
    const src = buffer(seconds);
    const h = harness({ analyzeSong: vi.fn(() => songMap) });
    await h.loader.load('song.wav', src, 120);
    expect(h.deps.analyzeSong).toHaveBeenCalledWith(src, 120);
    expect(h.get()).toMatchObject({ ...expected, busy: false });
    if (!h.get().songMapShown) expect(h.get().currentBuffer).toBe(src);
  });

  test('a long source that edits wait for opens whole, as it was when they were made', async () => {
    const src = buffer(60);
    const h = harness({ analyzeSong: vi.fn(() => map(30, 120, 1, 0)) });
    const keepWhole = vi.fn(() => true);
    await h.loader.load('song part.wav', src, 120, undefined, keepWhole);
    expect(keepWhole).toHaveBeenCalled();
    expect(h.deps.analyzeSong).not.toHaveBeenCalled();
    expect(h.get()).toMatchObject({ currentBuffer: src, songMapShown: false, songMap: null });
  });

  test('a source just short of 24 bars is never mapped', async () => {
    const h = harness({ decode: async () => buffer(47.9) });
    await h.loader.load('short.wav', new ArrayBuffer(4), 120);
    expect(h.deps.analyzeSong).not.toHaveBeenCalled();
  });
});

describe('what a load says while it runs', () => {
  test.each<[string, Partial<LoadDeps>, number | null, (string | null)[]]>([
    ['a loop with its tempo: decoding, then done', {}, 94, ['decoding a.wav', null]],
    ['a loop without one: decoding, the tempo, then done', {}, null, ['decoding a.wav', 'tempo a.wav', null]],
    [
      'a song: decoding, the tempo, the song map, then done',
      { decode: vi.fn(async () => buffer(120)), analyzeSong: vi.fn(() => map(60, 120, 2, 1)), estimateTempo: vi.fn(() => 120) },
      null,
      ['decoding a.wav', 'tempo a.wav', 'mapping a.wav', null],
    ],
    ['audio that does not decode: decoding, then done', { decode: vi.fn(async () => Promise.reject(new Error('no'))) }, 94, ['decoding a.wav', null]],
  ])('%s', async (_name, over, bpm, stages) => {
    const h = harness(over);
    await h.loader.load('a.wav', new ArrayBuffer(4), bpm);
    expect(h.stages).toEqual(stages);
    expect(h.get()).toMatchObject({ busy: false, loading: null });
  });

  test('a file read before it loads is said at once; the load takes over, or its failure ends the busy state', async () => {
    const h = harness();
    const done = h.loader.reading('song.flac');
    expect(h.get()).toMatchObject({ busy: true, loading: { stage: 'reading', name: 'song.flac' } });
    done();
    expect(h.get()).toMatchObject({ busy: false, loading: null });

    const stale = h.loader.reading('song.flac');
    const load = h.loader.load('song.flac', new ArrayBuffer(4), 94);
    expect(h.get()).toMatchObject({ busy: true, loading: { stage: 'decoding', name: 'song.flac' } });
    // A read that ends after the load began changes nothing.
    stale();
    expect(h.get()).toMatchObject({ busy: true, loading: { stage: 'decoding' } });
    await load;
    expect(h.get()).toMatchObject({ busy: false, loading: null, sourceName: 'song.flac' });
  });
});

describe('a load that ends', () => {
  test('tells the engine once, for the newest load only, so that it can let the samples go', async () => {
    const settled = vi.fn();
    const slow = deferred<AudioBufferLike>();
    const h = harness({ settled, decode: vi.fn(() => slow.promise) });
    const first = h.loader.load('one.wav', new ArrayBuffer(4), 100);
    const second = h.loader.load('two.wav', buffer(3), 110);
    await second;
    slow.resolve(buffer(2));
    await first;
    expect(settled).toHaveBeenCalledTimes(1);
  });
});
