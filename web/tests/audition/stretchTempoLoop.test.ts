import { describe, expect, test } from 'vitest';
import { stretchTempo } from '../../src/audition/stretchTempo';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import type { AudioBufferLike } from '../../src/engine/types';

/** Audio that never falls silent: a steady tone or white noise, 1.5 s, the second channel inverted. */
function steady(kind: 'tone' | 'noise', rate: number): AudioBufferLike {
  let seed = 7;
  const data = new Float32Array(Math.round(1.5 * rate)).map((_, i) =>
    kind === 'tone' ? 0.5 * Math.sin((2 * Math.PI * 440 * i) / rate) : (seed = (seed * 1664525 + 1013904223) >>> 0) / 4294967296 - 0.5,
  );
  return makeAudioBuffer([data, data.map((v) => -v)], rate);
}

const rms = (a: Float32Array) => Math.sqrt(a.reduce((s, v) => s + v * v, 0) / Math.max(1, a.length));

function longestSilence(a: Float32Array): number {
  let longest = 0;
  let run = 0;
  for (const v of a) {
    run = v === 0 ? run + 1 : 0;
    longest = Math.max(longest, run);
  }
  return longest;
}

/** The quietest 5 ms of the audio, stepping by a quarter of that. */
function quietest(a: Float32Array, rate: number): number {
  const w = Math.round(0.005 * rate);
  let low = Infinity;
  for (let at = 0; at + w <= a.length; at += w >> 2) low = Math.min(low, rms(a.subarray(at, at + w)));
  return low;
}

describe('the plain tempo stretch of a loop', () => {
  // The factors the audition asks for (its tempo over the loop's, held to 0.5..2).
  const cases = [44100, 48000].flatMap((rate) =>
    (['tone', 'noise'] as const).flatMap((kind) => [0.5, 0.8, 1.25, 2].map((factor) => ({ rate, kind, factor }))),
  );

  test.each(cases)('$kind at $rate Hz by $factor: no silence or dip at the end or across the wrap', ({ rate, kind, factor }) => {
    const out = stretchTempo(steady(kind, rate), factor).getChannelData(0);
    const level = rms(out);
    const last20ms = Math.round(0.02 * rate);
    const wrap = new Float32Array(2 * last20ms);
    wrap.set(out.subarray(out.length - last20ms));
    wrap.set(out.subarray(0, last20ms), last20ms);

    expect(level).toBeGreaterThan(0.2);
    expect(longestSilence(out)).toBeLessThanOrEqual(2);
    expect(rms(out.subarray(out.length - last20ms))).toBeGreaterThan(0.7 * level);
    expect(longestSilence(wrap)).toBeLessThanOrEqual(2);
    expect(quietest(wrap, rate)).toBeGreaterThan(0.5 * level);
  });
});
