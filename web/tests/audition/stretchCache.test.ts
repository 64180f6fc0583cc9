import { describe, expect, test, vi } from 'vitest';
import { type NativeStretchPort, requestNativeStretch, STRETCH_RESULT_EVENT } from '../../src/audition/nativeStretch';
import { createStretchCache } from '../../src/audition/stretchCache';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import type { AudioBufferLike } from '../../src/engine/types';
import { readWavBase64, wavToBase64 } from '../../src/formats/wav';

const loop = (frames = 100, value = 0.25) => makeAudioBuffer([new Float32Array(frames).fill(value)], 44100);
const tagged = (frames: number) => makeAudioBuffer([new Float32Array(frames)], 44100);

/** A promise with its resolve handle, to answer a stretch when the test says so. */
function later<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe('the audition stretch cache', () => {
  test.each([1, 1.0005, 0.9991, NaN, Infinity, 0, -1])('a rate of %s plays the loop as it is', async (rate) => {
    const local = vi.fn(() => tagged(1));
    const cache = createStretchCache({ local });
    const buffer = loop();
    expect(await cache.stretchAt(buffer, rate)).toBe(buffer);
    expect(local).not.toHaveBeenCalled();
  });

  test('the native stretch is asked first; the onset-aware stretch serves when it has nothing', async () => {
    const native = vi.fn(async (_b: AudioBufferLike, rate: number) => (rate > 1 ? tagged(7) : null));
    const local = vi.fn(() => tagged(9));
    const cache = createStretchCache({ native, local });
    const buffer = loop();
    expect((await cache.stretchAt(buffer, 1.5)).length).toBe(7);
    expect((await cache.stretchAt(buffer, 0.75)).length).toBe(9);
    expect(native).toHaveBeenCalledTimes(2);
    expect(local).toHaveBeenCalledTimes(1);
  });

  test('a native stretch that throws falls back too', async () => {
    const cache = createStretchCache({ native: async () => Promise.reject(new Error('gone')), local: () => tagged(9) });
    expect((await cache.stretchAt(loop(), 2)).length).toBe(9);
  });

  test('one stretch per buffer and rate to four decimals, shared while it runs', async () => {
    const local = vi.fn(() => tagged(3));
    const cache = createStretchCache({ local });
    const buffer = loop();
    const [a, b] = await Promise.all([cache.stretchAt(buffer, 1.25), cache.stretchAt(buffer, 1.25001)]);
    expect(a).toBe(b);
    await cache.stretchAt(buffer, 1.2501);
    expect(local).toHaveBeenCalledTimes(2);
  });

  test('a late answer for the previous loop never lands in the new loop\'s cache', async () => {
    const pending = later<AudioBufferLike | null>();
    let calls = 0;
    const native = vi.fn(() => (++calls === 1 ? pending.promise : Promise.resolve(tagged(22))));
    const cache = createStretchCache({ native, local: () => tagged(1) });
    const old = loop(100);
    const fresh = loop(100); // the same length and content: only its identity differs
    const oldResult = cache.stretchAt(old, 2);
    cache.retainOnly(fresh);
    expect((await cache.stretchAt(fresh, 2)).length).toBe(22);
    pending.resolve(tagged(11));
    expect((await oldResult).length).toBe(11);
    expect((await cache.stretchAt(fresh, 2)).length).toBe(22);
    expect(cache.size).toBe(1);
  });

  test('the cache keeps a bounded number of stretches, dropping the least recently used', async () => {
    const local = vi.fn((_b: AudioBufferLike, rate: number) => tagged(Math.round(rate * 100)));
    const cache = createStretchCache({ local, maxEntries: 2 });
    const buffer = loop();
    await cache.stretchAt(buffer, 1.1);
    await cache.stretchAt(buffer, 1.2);
    await cache.stretchAt(buffer, 1.1);
    await cache.stretchAt(buffer, 1.3); // 1.2 goes
    expect(cache.size).toBe(2);
    await cache.stretchAt(buffer, 1.1);
    expect(local).toHaveBeenCalledTimes(3);
    await cache.stretchAt(buffer, 1.2);
    expect(local).toHaveBeenCalledTimes(4);
  });
});

describe('requestNativeStretch', () => {
  function port(stretch?: NativeStretchPort['stretch']) {
    const target = new EventTarget();
    const timers: { fn: () => void; ms: number; cleared: boolean }[] = [];
    const sent: { reqId: string; base64: string; ratio: number }[] = [];
    const p: NativeStretchPort = {
      stretch: stretch ?? (() => (m) => void sent.push(m)),
      addEventListener: (t, l) => target.addEventListener(t, l),
      removeEventListener: (t, l) => target.removeEventListener(t, l),
      setTimeout: (fn, ms) => {
        const t = { fn, ms, cleared: false };
        timers.push(t);
        return t;
      },
      clearTimeout: (h) => void ((h as { cleared: boolean }).cleared = true),
      random: () => 0.123456789,
    };
    const answer = (detail: unknown) => target.dispatchEvent(new CustomEvent(STRETCH_RESULT_EVENT, { detail }));
    return { p, sent, timers, answer };
  }

  test('without the bridge there is no native stretch', async () => {
    const { p } = port(() => undefined);
    expect(await requestNativeStretch(loop(), 2, p)).toBeNull();
  });

  test('the loop goes as a 16-bit WAV with its ratio, and the answer with the same id is the result', async () => {
    const { p, sent, answer, timers } = port();
    const result = requestNativeStretch(loop(100, 0.5), 2, p);
    expect(sent).toHaveLength(1);
    expect(sent[0].ratio).toBe(2);
    expect(sent[0].reqId).toMatch(/^[0-9a-z]+$/);
    expect(readWavBase64(sent[0].base64)?.length).toBe(100);
    answer({ reqId: 'someone-else', base64: wavToBase64(tagged(5)) });
    answer({ reqId: sent[0].reqId, base64: wavToBase64(loop(50, 0.5)) });
    const got = await result;
    expect(got?.length).toBe(50);
    expect(got?.getChannelData(0)[10]).toBeCloseTo(0.5, 3);
    expect(timers[0].ms).toBe(30_000);
    expect(timers[0].cleared).toBe(true);
  });

  test.each([
    ['an error answer', { error: 'bad request' }],
    ['an empty WAV', { base64: '' }],
    ['a payload that is no WAV', { base64: 'aGVsbG8=' }],
  ])('%s gives none', async (_name, body) => {
    const { p, sent, answer } = port();
    const result = requestNativeStretch(loop(), 2, p);
    answer({ reqId: sent[0].reqId, ...body });
    expect(await result).toBeNull();
  });

  test('no answer within 30 seconds gives none, and a later answer is ignored', async () => {
    const { p, sent, answer, timers } = port();
    const result = requestNativeStretch(loop(), 2, p);
    timers[0].fn();
    expect(await result).toBeNull();
    expect(() => answer({ reqId: sent[0].reqId, base64: wavToBase64(loop()) })).not.toThrow();
  });
});
