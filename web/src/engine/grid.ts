// Lays a grid over the detected hits and measures how each hit sits against it.
import { detectionInput, detectOnsetsIn, type DetectionInput } from './detectOnsets';
import { displayPeaksOf } from './displayPeaks';
import { loopBars } from './loopLength';
import { swingPercent } from './swing';
import type { AnalysisResult, AudioBufferLike, DetectorOptions, GridOnset, Onset } from './types';
import { round, TICKS_PER_QUARTER } from './voices';

const PHASES = 96;
/** Display buckets of an analysis's waveform picture. */
export const DISPLAY_BUCKETS = 720;
const FALLBACK_BPM = 120;

/**
 * A tempo the grid can be built on: a non-number or non-positive tempo falls back to 120 BPM,
 * and anything else is kept within 1..1000 so the step stays a finite, positive length.
 */
export function gridTempo(bpm: number): number {
  if (!Number.isFinite(bpm) || bpm <= 0) return FALLBACK_BPM;
  return Math.min(1000, Math.max(1, bpm));
}

/** Steps per beat: a whole number within 1..64, 4 when not a number. */
export function gridDivision(gridDiv: number): number {
  if (!Number.isFinite(gridDiv)) return 4;
  return Math.min(64, Math.max(1, round(gridDiv)));
}

/**
 * A hit this far from a beat line or further costs the phase no more: an off-beat, swung or
 * not, a flam or a second stroke says nothing about where the beats lie. Hits played a few
 * milliseconds off the beat still pull. A share of the beat, and never more than 20 ms.
 */
const PHASE_PULL_SHARE = 0.1;
const PHASE_PULL_MAX_SEC = 0.02;

/**
 * Time of grid step 0 for steps of `s` seconds, `D` steps to the beat: the first of 96 candidate
 * phases within a beat at which the hits, louder ones counting more, sit closest to the beat
 * lines, refined onto the hits near those lines, then moved by whole steps onto the step line
 * nearest the first hit.
 *
 * The grid is laid on the beats because no swing moves them. Swung eighths move the "and",
 * swung sixteenths the "e" and the "a"; a grid laid on every step is pulled part of the way
 * towards the swung notes, which reads every straight note as pushed and every swung one as
 * less swung than it is. The steps between the beats follow from the beat lines.
 */
export function gridPhaseOf(hits: readonly Pick<Onset, 'time' | 'velocity'>[], s: number, D: number): number {
  const P = s * D;
  const limit = Math.min(PHASE_PULL_SHARE, PHASE_PULL_MAX_SEC / P);
  const distance = (t: number, p: number) => {
    const x = (t - p) / P;
    return x - round(x);
  };
  let phase = 0;
  let best = Infinity;
  for (let k = 0; k < PHASES; k++) {
    const p = (k / PHASES) * P;
    let cost = 0;
    for (const h of hits) {
      const r = Math.min(Math.abs(distance(h.time, p)), limit) * P;
      cost += r * r * h.velocity;
    }
    if (cost < best) {
      best = cost;
      phase = p;
    }
  }
  // The candidates lie a 96th of a beat apart (5.2 ms at 120 BPM): the lines then move onto
  // the weighted mean place of the hits that pull, which puts them exactly on a tight loop's hits.
  let shift = 0;
  let weight = 0;
  for (const h of hits) {
    const r = distance(h.time, phase);
    if (Math.abs(r) >= limit || !(h.velocity > 0)) continue;
    shift += r * h.velocity;
    weight += h.velocity;
  }
  if (weight > 0) phase += (shift / weight) * P;
  if (hits.length > 0) phase += round((hits[0].time - phase) / s) * s;
  return phase;
}

export function fitGrid(
  buffer: AudioBufferLike,
  bpm: number,
  gridDiv = 4,
  options?: DetectorOptions,
): AnalysisResult {
  return fitGridIn(detectionInput(buffer, { displayBuckets: DISPLAY_BUCKETS }), bpm, gridDiv, options);
}

/** `fitGrid` on a buffer's detection input, taken once for several runs. */
export function fitGridIn(input: DetectionInput, bpm: number, gridDiv = 4, options?: DetectorOptions): AnalysisResult {
  const B = gridTempo(bpm);
  const D = gridDivision(gridDiv);
  const det = detectOnsetsIn(input, options);
  const duration = input.mono.length / input.sampleRate;
  const hits = det.onsets;
  const s = 60 / B / D;

  const phase = gridPhaseOf(hits, s, D);

  const onsets: GridOnset[] = [];
  for (const h of hits) {
    const gridIndex = Math.max(0, round((h.time - phase) / s));
    const e = h.time - (phase + gridIndex * s);
    onsets.push({ ...h, gridIndex, devMs: 1000 * e, devTicks: round(((e * B) / 60) * TICKS_PER_QUARTER) });
  }
  const swingPct = swingPercent(hits.map((h) => h.time), phase, B, hits);
  const n = onsets.length;
  const meanDevMs = n > 0 ? onsets.reduce((a, o) => a + o.devMs, 0) / n : 0;
  const tightnessMs = n > 0 ? Math.sqrt(onsets.reduce((a, o) => a + (o.devMs - meanDevMs) ** 2, 0) / n) : 0;

  const perBar = 4 * D;
  // A hit that rounds onto the grid line where the loop ends (or past it) is the next
  // pass's downbeat, as the file writers treat it: it adds no bar.
  const endStep = loopBars(duration, B) * perBar;
  let last = 0;
  for (const o of onsets) if (o.gridIndex < endStep && o.gridIndex > last) last = o.gridIndex;
  const steps = Math.max(perBar, Math.ceil((last + 1) / perBar) * perBar);
  let display = input.peaks.get(DISPLAY_BUCKETS);
  if (!display) input.peaks.set(DISPLAY_BUCKETS, (display = displayPeaksOf(input.mono, input.sampleRate, DISPLAY_BUCKETS)));
  // Copies: a result is the caller's to change.
  const peaks = display.peaks.slice();
  const tone = display.tone.slice();

  return {
    onsets,
    bpm: B,
    gridDiv: D,
    gridPhase: phase,
    stepSec: s,
    steps,
    swingPct,
    meanDevMs,
    tightnessMs,
    flux: det.flux,
    fluxHopSec: det.fluxHopSec,
    peaksHi: peaks,
    tone,
    duration,
  };
}
