// Lays a grid over the detected hits and measures how each hit sits against it.
import { detectionInput, detectOnsetsIn, type DetectionInput } from './detectOnsets';
import { displayPeaksOf } from './displayPeaks';
import { loopBars } from './loopLength';
import type { AnalysisResult, AudioBufferLike, DetectorOptions, GridOnset } from './types';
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

  let phase = 0;
  let best = Infinity;
  for (let k = 0; k < PHASES; k++) {
    const p = (k / PHASES) * s;
    let cost = 0;
    for (const h of hits) {
      const x = (h.time - p) / s;
      const r = x - round(x);
      cost += (r * s) * (r * s) * h.velocity;
    }
    if (cost < best) {
      best = cost;
      phase = p;
    }
  }
  if (hits.length > 0) phase += round((hits[0].time - phase) / s) * s;

  const beat = 60 / B;
  const onsets: GridOnset[] = [];
  const offBeats: number[] = [];
  for (const h of hits) {
    const gridIndex = Math.max(0, round((h.time - phase) / s));
    const e = h.time - (phase + gridIndex * s);
    onsets.push({ ...h, gridIndex, devMs: 1000 * e, devTicks: round(((e * B) / 60) * TICKS_PER_QUARTER) });
    const x = (h.time - phase) / beat;
    const f = x - Math.floor(x);
    if (f > 0.3 && f < 0.7) offBeats.push(f);
  }
  const swingPct = offBeats.length > 0 ? (100 * offBeats.reduce((a, b) => a + b, 0)) / offBeats.length : 50;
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
