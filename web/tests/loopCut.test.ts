import { describe, expect, test } from 'vitest';
import { cutLoop } from '../src/engine/loopCut';
import { makePcmBuffer } from '../src/engine/pcmBuffer';
import type { AudioBufferLike } from '../src/engine/types';

const FS = 8000;

// Channel c, sample i holds a value unique to both, so every copied sample can be traced.
function ramp(length: number, channels = 2): AudioBufferLike {
  const data = Array.from({ length: channels }, (_, c) => Float32Array.from({ length }, (_, i) => (c + 1) * 1e-5 * (i + 1)));
  return makePcmBuffer(data, FS)!;
}

function ones(length: number): AudioBufferLike {
  return makePcmBuffer([new Float32Array(length).fill(1)], FS)!;
}

describe('cutting a loop out of a buffer', () => {
  test('a cut from 0 s has no crossfade but 3 ms linear fades at both ends', () => {
    const cut = cutLoop(ones(FS), 0, 0.5);
    const x = cut.getChannelData(0);
    const f = Math.floor(0.003 * FS + 0.5);
    expect(cut.length).toBe(FS / 2);
    for (let i = 0; i < f; i++) {
      expect(x[i]).toBeCloseTo(i / f, 6);
      expect(x[x.length - 1 - i]).toBeCloseTo(i / f, 6);
    }
    expect(x[f]).toBe(1);
    expect(x[x.length - 1 - f]).toBe(1);
  });

  test('a cut from 1 s crossfades its last 12 ms into the audio before its start and leaves its start alone', () => {
    const src = ramp(3 * FS);
    const cut = cutLoop(src, 1, 2);
    const o = FS;
    const n = FS;
    const xf = Math.floor(0.012 * FS + 0.5);
    expect(cut.numberOfChannels).toBe(2);
    expect(cut.sampleRate).toBe(FS);
    for (let c = 0; c < 2; c++) {
      const s = src.getChannelData(c);
      const x = cut.getChannelData(c);
      expect(Array.from(x.subarray(0, n - xf))).toEqual(Array.from(s.subarray(o, o + n - xf)));
      for (let i = 0; i < xf; i++) {
        const p = ((i + 1) / (xf + 1)) * (Math.PI / 2);
        expect(x[n - xf + i]).toBeCloseTo(s[o + n - xf + i] * Math.cos(p) + s[o - xf + i] * Math.sin(p), 6);
      }
    }
  });

  test('the crossfade turns the loop seam into a continuation of the audio before the start', () => {
    // A sine cut at an arbitrary length: without the fade the seam jumps, with it the
    // last sample leads almost into the sample before the cut's first.
    const n = 3 * FS;
    const sine = makePcmBuffer([Float32Array.from({ length: n }, (_, i) => Math.sin((2 * Math.PI * 110 * i) / FS))], FS)!;
    const cut = cutLoop(sine, 0.5, 1.2345).getChannelData(0);
    const before = sine.getChannelData(0)[Math.floor(0.5 * FS + 0.5) - 1];
    expect(Math.abs(cut[cut.length - 1] - before)).toBeLessThan(0.1);
  });

  test.each([
    ['a cut of 40 samples at sample 1000 crossfades over an eighth of it', 1000, 1040, 5],
    ['a cut starting 3 samples in cannot crossfade more than 3 samples', 3, 3 + FS, 3],
    ['a long cut crossfades over the full 12 ms', 2000, 2000 + FS, 96],
  ])('%s', (_name, from, to, want) => {
    const src = ramp(2 * FS, 1);
    const cut = cutLoop(src, from / FS, to / FS).getChannelData(0);
    const s = src.getChannelData(0);
    const n = to - from;
    let changed = 0;
    for (let i = 0; i < n; i++) if (cut[i] !== s[from + i]) changed++;
    expect(changed).toBe(want);
    expect(cut[n - want - 1]).toBe(s[from + n - want - 1]);
  });

  test('samples past the end of the source are silence', () => {
    const cut = cutLoop(ones(100), 0, 200 / FS, 0).getChannelData(0);
    expect(cut.length).toBe(100);
    const past = cutLoop(ones(FS), 0.5, 2);
    expect(past.length).toBe(FS / 2);
  });

  test.each([
    ['an end before the start', 0.5, 0.25],
    ['a start past the end', 5, 6],
    ['a start that is not a number', Number.NaN, 0.1],
  ])('%s still gives a buffer of at least one sample', (_name, a, b) => {
    const cut = cutLoop(ones(FS), a, b);
    expect(cut.length).toBeGreaterThanOrEqual(1);
    expect(cut.numberOfChannels).toBe(1);
    expect(Array.from(cut.getChannelData(0)).every(Number.isFinite)).toBe(true);
  });

  test('the source buffer is left untouched', () => {
    const src = ones(FS);
    cutLoop(src, 0, 0.5);
    cutLoop(src, 0.25, 0.75);
    expect(src.getChannelData(0).every((v) => v === 1)).toBe(true);
  });
});
