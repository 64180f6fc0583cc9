// Measures of how a hit rings, read from an envelope on the 5 ms block grid.
// Shared by the cymbal, ride, open-hat and tom passes.

import { blockLength } from './frontEnd';

/**
 * The block a time falls in. Counted in whole blocks of samples rather than in
 * nominal 5 ms steps: at 44.1 kHz a block is 221 samples, and 5 ms steps would
 * drift a block further off the envelope every two seconds.
 */
export function blockOf(timeSec: number, sampleRate: number): number {
  return Math.floor((timeSec * sampleRate) / blockLength(sampleRate) + 0.5);
}

export interface RingWindow {
  mean: number;
  floor: number;
}

/** Blocks a .. b-1 clipped to the envelope; fewer than 4 blocks is no window. */
export function ringWindow(env: Float32Array, a: number, b: number): RingWindow | null {
  const lo = Math.max(0, a);
  const hi = Math.min(env.length, b);
  if (hi - lo < 4) return null;
  let sum = 0;
  let floor = Infinity;
  for (let k = lo; k < hi; k++) {
    const v = env[k];
    sum += v;
    if (v < floor) floor = v;
  }
  return { mean: sum / (hi - lo), floor };
}

/** Loudest block of the 30 ms from block i. */
export function attackPeak(env: Float32Array, i: number): number {
  let peak = 0;
  const hi = Math.min(env.length, i + 6);
  for (let k = Math.max(0, i); k < hi; k++) if (env[k] > peak) peak = env[k];
  return peak;
}

export interface PreLevel {
  now: number;
  inWindow: number;
}

/**
 * Level just before block i, and what is left of it later on: a level that is
 * still falling from an earlier hit is discounted by its rate of fall raised to
 * `exponent`.
 */
export function preLevel(env: Float32Array, i: number, exponent: number): PreLevel {
  const nowWindow = ringWindow(env, i - 5, i - 1);
  const now = nowWindow ? nowWindow.mean : 0;
  const earlierWindow = ringWindow(env, i - 9, i - 5);
  const earlier = earlierWindow ? earlierWindow.mean : now;
  const q = earlier > 0 ? Math.min(1, now / earlier) : 1;
  return { now, inWindow: now * Math.pow(q, exponent) };
}

/** Value at index floor(0.5 (n - 1)) of the sorted values; 0 for none. */
export function lowerMedian(values: readonly number[]): number {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(0.5 * (sorted.length - 1))];
}

/** Gains of the passes outside 0.25..4 are clamped; a missing or broken gain counts as 1. */
export function clampPassGain(g: number | undefined): number {
  if (typeof g !== 'number' || !Number.isFinite(g)) return 1;
  return Math.min(4, Math.max(0.25, g));
}
