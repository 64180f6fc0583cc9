import { describe, expect, test } from 'vitest';
import { analyseOnsets, stretchOnsetAware } from '../../src/audition/stretchOnsetAware';
import { stretchTempo } from '../../src/audition/stretchTempo';
import { makeAudioBuffer } from '../../src/engine/audioBuffer';
import type { AudioBufferLike } from '../../src/engine/types';
import { hat, mix, rockBeat } from '../engine/synth';

const FACTORS = [0.5, 0.75, 0.8, 1.25, 1.5, 2];
const RATES = [44100, 48000];

/** A two-bar rock beat at 120 BPM at the given rate. */
function drumLoop(rate: number): AudioBufferLike {
  const eighth = Math.round(0.25 * rate);
  const mono = mix(16 * eighth, rockBeat(2, eighth), rate);
  return makeAudioBuffer([mono, mono.map((v) => v * 0.8)], rate);
}

/**
 * A steady tone with one period per 4 ms analysis frame, so that every frame holds the same
 * level: nothing in it rises like a hit.
 */
function pad(rate: number, seconds = 2): AudioBufferLike {
  const period = Math.floor(rate * 0.004 + 0.5);
  const data = new Float32Array(Math.round(seconds * rate)).map((_, i) => 0.3 * Math.sin((2 * Math.PI * i) / period));
  return makeAudioBuffer([data], rate);
}

const expectedLength = (frames: number, factor: number) => Math.max(1, Math.floor(frames / factor + 0.5));

describe('stretch lengths', () => {
  const cases = RATES.flatMap((rate) => FACTORS.map((factor) => ({ rate, factor })));

  test.each(cases)('a drum loop at $rate Hz stretched by $factor has exactly round(N / factor) stereo frames', ({ rate, factor }) => {
    const loop = drumLoop(rate);
    const out = stretchOnsetAware(loop, factor);
    expect(out.length).toBe(expectedLength(loop.length, factor));
    expect(out.numberOfChannels).toBe(2);
    expect(out.sampleRate).toBe(rate);
  });

  test.each(cases)('a loop without transients at $rate Hz goes through SoundTouch and still has exact length ($factor)', ({ rate, factor }) => {
    const tone = pad(rate);
    expect(analyseOnsets(tone).transients).toEqual([]);
    const out = stretchOnsetAware(tone, factor);
    expect(out.length).toBe(expectedLength(tone.length, factor));
    // The library delivered real audio, not only the silent padding.
    const mid = out.getChannelData(1).subarray(out.length / 4, out.length / 2);
    expect(Math.max(...mid.map(Math.abs))).toBeGreaterThan(0.2);
  });

  test.each([
    { frames: 1, factor: 4, length: 1 },
    { frames: 3, factor: 2, length: 2 },
    { frames: 1000, factor: 3, length: 333 },
  ])('$frames frames at $factor: $length frames, never none', ({ frames, factor, length }) => {
    const tiny = makeAudioBuffer([new Float32Array(frames)], 44100);
    expect(stretchOnsetAware(tiny, factor).length).toBe(length);
    expect(stretchTempo(tiny, factor).length).toBe(length);
  });

  test.each([NaN, Infinity, 0, -2])('a factor of %s is taken as 1: a plain stereo copy of the same length', (factor) => {
    const loop = drumLoop(44100);
    const out = stretchOnsetAware(loop, factor);
    expect(out.length).toBe(loop.length);
    expect(out.getChannelData(0)[5000]).toBeCloseTo(loop.getChannelData(0)[5000], 6);
  });
});

describe('onset-aware stretch of a hat loop', () => {
  const rate = 44100;
  const sixteenth = (0.125 * rate) | 0; // 120 BPM, rounded down so times stay integers
  const times = Array.from({ length: 32 }, (_, i) => i * sixteenth);
  // Accented quarters, quieter off-beats, so that every hit is a hit and not all alike.
  const gains = times.map((_, i) => (i % 4 === 0 ? 1 : i % 2 === 0 ? 0.7 : 0.45));
  const mono = new Float32Array(32 * sixteenth);
  const shot = hat(rate, 11, 0.03);
  times.forEach((t, i) => {
    for (let k = 0; k < shot.length && t + k < mono.length; k++) mono[t + k] += gains[i] * shot[k];
  });
  const loop = makeAudioBuffer([mono], rate);

  /** The first sample within 5 ms of `near` that reaches a quarter of the loudest sample of the 25 ms after it. */
  function attackNear(data: Float32Array, near: number): number {
    const from = Math.max(0, near - 220);
    const peak = Math.max(...Array.from(data.subarray(from, near + 1100), Math.abs));
    for (let i = from; i < near + 220; i++) if (Math.abs(data[i]) >= 0.25 * peak) return i;
    return -1;
  }

  test('stretched 2x, every attack lands within 1 ms of twice its time', () => {
    const out = stretchOnsetAware(loop, 0.5).getChannelData(0);
    const oneMs = rate / 1000;
    const misses = times
      .map((t) => {
        const attackIn = attackNear(mono, t);
        const attackOut = attackNear(out, 2 * attackIn);
        return { t, offMs: attackOut < 0 ? Infinity : (attackOut - 2 * attackIn) / oneMs };
      })
      .filter((m) => !(Math.abs(m.offMs) <= 1));
    expect(misses).toEqual([]);
  });

  test('stretched 2x, the added time is filled from the hit tails: no hit is followed by dead silence', () => {
    const out = stretchOnsetAware(loop, 0.5).getChannelData(0);
    for (const t of times.slice(0, -1)) {
      // 150..230 ms after the doubled hit: past the copied 125 ms, before the next hit.
      const gap = out.subarray(2 * t + Math.round(0.15 * rate), 2 * t + Math.round(0.23 * rate));
      expect(Math.max(...Array.from(gap, Math.abs)), `after the hit at ${t}`).toBeGreaterThan(0);
    }
  });

  test('stretched to half length, every attack lands within 1 ms of half its time', () => {
    const out = stretchOnsetAware(loop, 2).getChannelData(0);
    for (const t of times) {
      const attackIn = attackNear(mono, t);
      const attackOut = attackNear(out, Math.round(attackIn / 2));
      expect(Math.abs(attackOut - attackIn / 2), `hit at ${t}`).toBeLessThanOrEqual(rate / 1000);
    }
  });

  test('the transients are the sixteenths, each found once and its attack to the sample', () => {
    const { transients, attacks, hop } = analyseOnsets(loop);
    expect(transients.length).toBe(times.length);
    transients.forEach((k, i) => expect(Math.abs(k * hop - times[i])).toBeLessThanOrEqual(2 * hop));
    attacks.forEach((a, i) => expect(Math.abs(a - times[i])).toBeLessThanOrEqual(2));
  });
});
