// The plug-in's side of the audition: which loop it holds, what is encoded once, the count-in.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { cachedEncoder, createNativeLoop, nativeCountIn } from '../../src/audition/nativePreview';
import type { LarderPreview } from '../../src/shell/desktopShim';
import { buffer, type PreviewMessage } from './fakeAudio';

function preview(log: PreviewMessage[] = [], failBuffer = false): LarderPreview {
  const post = (type: string) => (m?: object) => {
    if (failBuffer && type === 'previewBuffer') throw new Error('bridge gone');
    log.push({ type, ...(m ?? {}) });
  };
  return { buffer: post('previewBuffer'), play: post('previewPlay'), arm: post('previewArm'), shot: post('previewShot'), stop: post('previewStop') };
}

describe('the loop the plug-in holds', () => {
  test('is the last one posted, to that preview, with that length', () => {
    const loop = createNativeLoop();
    const log: PreviewMessage[] = [];
    const p = preview(log);
    expect(loop.holds(p, 'A', 2)).toBe(false);
    loop.send(p, 'A', 2);
    expect(log).toEqual([{ type: 'previewBuffer', base64: 'A', loopEndSec: 2 }]);
    expect(loop.holds(p, 'A', 2)).toBe(true);
    expect(loop.holds(p, 'A', 2.5)).toBe(false);
    expect(loop.holds(p, 'B', 2)).toBe(false);
    // A new preview (the bridge came back) holds nothing yet.
    expect(loop.holds(preview(), 'A', 2)).toBe(false);
  });

  test('a post that throws leaves it unknown, not the loop sent before', () => {
    const loop = createNativeLoop();
    const p = preview();
    loop.send(p, 'A', 2);
    const broken = preview([], true);
    expect(() => loop.send(broken, 'B', 2)).toThrow();
    expect(loop.holds(p, 'A', 2)).toBe(false);
    expect(loop.holds(broken, 'B', 2)).toBe(false);
  });
});

test('a buffer is encoded once however often it is sent; another buffer gets its own text', () => {
  const encode = vi.fn((b: { length: number }) => 'wav:' + b.length);
  const cached = cachedEncoder(encode);
  const a = buffer(0.1);
  const b = buffer(0.2);
  expect([cached(a), cached(a), cached(b), cached(a)]).toEqual(['wav:4800', 'wav:4800', 'wav:9600', 'wav:4800']);
  expect(encode).toHaveBeenCalledTimes(2);
});

describe('the native count-in', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test('a bar of clicks 50 ms past four beats goes as a one-shot; the loop is played once the four beats are over', async () => {
    const log: PreviewMessage[] = [];
    const encode = vi.fn((b: { length: number; sampleRate: number }) => 'wav:' + b.length + ':' + b.sampleRate);
    const play = vi.fn();
    // 0.4567 s beats: four of them are 1826.8 ms, which rounds to 1827
    nativeCountIn(preview(log), 44100, 0.4567, { encode, setTimeout: (fn, ms) => setTimeout(fn, ms) }, play);
    expect(log).toEqual([{ type: 'previewShot', base64: 'wav:' + Math.round((4 * 0.4567 + 0.05) * 44100) + ':44100', fromSec: 0 }]);
    await vi.advanceTimersByTimeAsync(1826);
    expect(play).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(play).toHaveBeenCalledTimes(1);
  });

  test('the handle it gives back cancels the play', async () => {
    const play = vi.fn();
    const handle = nativeCountIn(preview(), 48000, 0.5, { encode: () => '', setTimeout: (fn, ms) => setTimeout(fn, ms) }, play);
    clearTimeout(handle as ReturnType<typeof setTimeout>);
    await vi.advanceTimersByTimeAsync(5000);
    expect(play).not.toHaveBeenCalled();
  });
});
