import { describe, expect, test, vi } from 'vitest';
import {
  captureTempo,
  fallbackWindow,
  importCapture,
  isNewCapture,
  recutEnabled,
  recutRequest,
  type CaptureTake,
  type CaptureTools,
  type LoopSuggestion,
} from '../../src/shell/captureImport';
import type { AudioBufferLike } from '../../src/engine/types';

function buffer(duration: number): AudioBufferLike {
  const sampleRate = 100;
  const data = new Float32Array(Math.round(duration * sampleRate));
  return { sampleRate, length: data.length, duration, numberOfChannels: 1, getChannelData: () => data };
}

interface Cut {
  from: AudioBufferLike;
  startSec: number;
  endSec: number;
}

function tools(opts: { loop?: LoopSuggestion | null; estimate?: number; fail?: 'fetch' | 'decode'; duration?: number } = {}) {
  const decoded = buffer(opts.duration ?? 20);
  const t = {
    fetchBytes: vi.fn(async (_url: string) => {
      if (opts.fail === 'fetch') throw new Error('offline');
      return new ArrayBuffer(8);
    }),
    decode: vi.fn(async () => {
      if (opts.fail === 'decode') throw new Error('not audio');
      return decoded;
    }),
    estimateTempo: vi.fn(() => opts.estimate),
    findLoop: vi.fn((_b: AudioBufferLike, _bpm: number, _bars?: readonly number[]) => opts.loop ?? null),
    cut: vi.fn((from: AudioBufferLike, startSec: number, endSec: number) => ({ from, startSec, endSec }) as unknown as AudioBufferLike),
  } satisfies CaptureTools;
  return { t, decoded };
}

describe('capture import', () => {
  test.each([
    [0, 0, false],
    [3, 0, true],
    [3, 3, false],
    [4, 3, true],
    [undefined, 0, false],
    [Number.NaN, 0, false],
  ])('capture id %s after handled id %s is new: %s', (id, last, expected) => {
    expect(isNewCapture(id, last)).toBe(expected);
  });

  test.each([
    ['host tempo wins', 96, 110, 96],
    ['estimate without a host tempo', 0, 110, 110],
    ['120 without either', 0, undefined, 120],
    ['a negative host tempo is no tempo', -5, undefined, 120],
  ])('tempo: %s', (_name, host, estimate, expected) => {
    expect(captureTempo(host, () => estimate)).toBe(expected);
  });

  test('a repeating loop is cut out and named after its bar count', async () => {
    const loop = { startSec: 1, endSec: 9, bars: 4 };
    const { t, decoded } = tools({ loop });
    const res = await importCapture(7, 120, t);
    expect(t.fetchBytes).toHaveBeenCalledWith('capture.wav?id=7');
    expect(t.findLoop).toHaveBeenCalledWith(decoded, 120);
    expect(res!.cut).toBe(4);
    expect(res!.take).toEqual({ id: 7, buffer: decoded, bpm: 120, suggestion: loop });
    expect(res!.request.id).toBe(7);
    expect(res!.request.name).toBe('DAW capture 7 · auto-loop 4 bars');
    expect(res!.request.data as unknown as Cut).toEqual({ from: decoded, startSec: 1, endSec: 9 });
  });

  test('without a repeating loop the whole take loads under the plain name, cut "full"', async () => {
    const { t, decoded } = tools({ loop: null, estimate: 100 });
    const res = await importCapture(3, 0, t);
    expect(res!.cut).toBe('full');
    expect(res!.request).toEqual({ id: 3, name: 'DAW capture 3', data: decoded, bpm: 100 });
  });

  test.each(['fetch', 'decode'] as const)('a failed %s loads nothing', async (fail) => {
    const { t } = tools({ fail });
    expect(await importCapture(5, 120, t)).toBeNull();
    expect(t.findLoop).not.toHaveBeenCalled();
  });
});

describe('re-cutting a capture take', () => {
  const take = (duration: number, bpm: number, suggestion: LoopSuggestion | null = null): CaptureTake => ({
    id: 9,
    buffer: buffer(duration),
    bpm,
    suggestion,
  });

  test.each([
    [2, true],
    [4, false],
    [8, false],
    ['full', true],
  ] as const)('a 6 s take at 120 BPM: %s bars enabled %s', (cut, enabled) => {
    expect(recutEnabled(take(6, 120), cut)).toBe(enabled);
  });

  test('a take without a tempo is judged at 120 BPM', () => {
    expect(recutEnabled(take(4.04, 0), 2)).toBe(true);
    expect(recutEnabled(take(3.9, 0), 2)).toBe(false);
  });

  test('"full" loads the whole buffer under its own id and name', () => {
    const tk = take(10, 100);
    const { t } = tools();
    expect(recutRequest(tk, 'full', t)).toEqual({ id: 9.1, name: 'DAW capture 9 (full take)', data: tk.buffer, bpm: 100 });
  });

  test('n bars ask the loop finder for that one length', () => {
    const tk = take(20, 120);
    const { t } = tools({ loop: { startSec: 2, endSec: 6, bars: 2 } });
    const req = recutRequest(tk, 2, t)!;
    expect(t.findLoop).toHaveBeenCalledWith(tk.buffer, 120, [2]);
    expect(req.id).toBeCloseTo(9.02, 10);
    expect(req.name).toBe('DAW capture 9 · 2 bars');
    expect(req.data as unknown as Cut).toEqual({ from: tk.buffer, startSec: 2, endSec: 6 });
  });

  test.each([
    // duration, suggestion start, bars: window or none
    [10, null, 2, { startSec: 0, endSec: 4 }],
    [10, 7, 2, null],
    [10.98, 7, 2, { startSec: 7, endSec: 10.98 }],
    [10, 1, 4, { startSec: 1, endSec: 9 }],
    [10, 3, 4, null],
  ])('fallback window in a %s s take from %s over %s bars', (duration, start, bars, expected) => {
    const suggestion = start === null ? null : { startSec: start, endSec: start + 1, bars: 1 };
    expect(fallbackWindow(take(duration, 120, suggestion), bars)).toEqual(expected);
  });

  test('no loop and no room: no load request', () => {
    const { t } = tools({ loop: null });
    expect(recutRequest(take(3, 120), 4, t)).toBeNull();
  });
});
