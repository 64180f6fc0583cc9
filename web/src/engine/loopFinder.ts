import type { AudioBufferLike, DetectorOptions, DetectorResult } from './types';
import { detectOnsets } from './detectOnsets';

export interface LoopFinderResult {
  startSec: number;
  endSec: number;
  bars: number;
  score: number;
}

export const DEFAULT_LOOP_BARS: readonly number[] = [8, 4, 2];

// A longer window is preferred when it repeats nearly as well as the best one.
const PREFER_LONGER_WITHIN = 0.07;
const MIN_SCORE = 0.35;
const MAX_CANDIDATE_STARTS = 24;
const SHIFT_FRAMES = 3;

// Pearson correlation of two equal-length stretches of one series; 0 when either is
// flat or the stretches do not lie inside the series.
export function loopCorrelation(series: ArrayLike<number>, a: number, b: number, n: number): number {
  if (!(n > 0) || a < 0 || b < 0 || a + n > series.length || b + n > series.length) return 0;
  let sx = 0;
  let sy = 0;
  for (let i = 0; i < n; i++) {
    sx += series[a + i];
    sy += series[b + i];
  }
  const mx = sx / n;
  const my = sy / n;
  let sxy = 0;
  let sxx = 0;
  let syy = 0;
  for (let i = 0; i < n; i++) {
    const dx = series[a + i] - mx;
    const dy = series[b + i] - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  const root = Math.sqrt(sxx * syy);
  return root > 1e-12 ? sxy / root : 0;
}

function smooth5(flux: ArrayLike<number>): Float32Array {
  const out = new Float32Array(flux.length);
  for (let f = 0; f < flux.length; f++) {
    const lo = Math.max(0, f - 2);
    const hi = Math.min(flux.length - 1, f + 2);
    let s = 0;
    for (let k = lo; k <= hi; k++) s += flux[k];
    out[f] = s / (hi - lo + 1);
  }
  return out;
}

// The best correlation of window a against window b nudged by a few frames, since the
// repeat is rarely frame-exact; -1 when no nudge keeps b inside the series.
function shiftedMatch(series: Float32Array, a: number, b: number, n: number): number {
  let best = -1;
  let found = false;
  for (let k = -SHIFT_FRAMES; k <= SHIFT_FRAMES; k++) {
    if (b + k < 0 || b + k + n > series.length) continue;
    const r = loopCorrelation(series, a, b + k, n);
    if (!found || r > best) {
      best = r;
      found = true;
    }
  }
  return found ? best : -1;
}

function firstHighest(list: LoopFinderResult[]): LoopFinderResult | null {
  let best: LoopFinderResult | null = null;
  for (const c of list) if (!best || c.score > best.score) best = c;
  return best;
}

// Chooses among scored windows: the first bar count (in order of preference) whose best
// window comes close to the overall best and repeats convincingly.
export function pickLoop(candidates: LoopFinderResult[], barCounts: readonly number[]): LoopFinderResult | null {
  const best = firstHighest(candidates);
  if (!best) return null;
  for (const bars of barCounts) {
    const own = firstHighest(candidates.filter((c) => c.bars === bars));
    if (own && own.score >= best.score - PREFER_LONGER_WITHIN && own.score > MIN_SCORE) return own;
  }
  return best.score > MIN_SCORE ? best : null;
}

// The loop search over a detector result, apart from running the detector.
export function findLoopIn(
  detection: DetectorResult,
  duration: number,
  bpm: number,
  barCounts: readonly number[] = DEFAULT_LOOP_BARS,
): LoopFinderResult | null {
  const { onsets, fluxHopSec: h } = detection;
  if (onsets.length === 0 || !(bpm > 0) || !(h > 0)) return null;
  const bar = (4 * 60) / bpm;
  const F = smooth5(detection.flux);
  const frames = F.length;
  let loudest = -Infinity;
  for (const o of onsets) loudest = Math.max(loudest, o.velocity);
  const starts = onsets
    .filter((o) => o.velocity >= 0.65 * loudest)
    .map((o) => Math.max(0, o.time - 0.005))
    .slice(0, MAX_CANDIDATE_STARTS);
  const candidates: LoopFinderResult[] = [];
  for (const k of barCounts) {
    const w = k * bar;
    const C = Math.floor(w / h);
    const I = Math.floor(bar / h);
    if (C < 4 || I < 2) continue;
    for (const s of starts) {
      if (s + w > duration + 0.08 * bar) continue;
      const R = Math.floor(s / h);
      const A = Math.min(frames - R - C, C);
      let score: number;
      if (A >= I) score = shiftedMatch(F, R, R + C, A);
      else if (k > 1) {
        const half = Math.floor(C / 2);
        score = Math.max(shiftedMatch(F, R, R + I, C - I), shiftedMatch(F, R, R + half, half));
      } else continue;
      candidates.push({ startSec: s, endSec: s + w, bars: k, score });
    }
  }
  return pickLoop(candidates, barCounts);
}

// Where a capture repeats best: 8, 4 or 2 bars by default, longer preferred.
export function findLoop(
  buffer: AudioBufferLike,
  bpm: number,
  options?: DetectorOptions,
  barCounts: readonly number[] = DEFAULT_LOOP_BARS,
): LoopFinderResult | null {
  return findLoopIn(detectOnsets(buffer, options ?? {}), buffer.duration, bpm, barCounts);
}
