// Guesses a loop's tempo from the periodicity of its onset strength, then refines it from
// the hits themselves.
import { detectionInput, detectOnsetsIn, type DetectionInput } from './detectOnsets';
import type { AudioBufferLike, DetectorOptions } from './types';
import { round } from './voices';

const FASTEST_LAG_BPM = 190;
const SLOWEST_LAG_BPM = 55;
const MIN_BPM = 70;
const MAX_BPM = 180;

// The lag search only knows whole frames of flux (about 5.8 ms at 44.1 kHz), so its beat is
// off by up to half a frame: 1 % at the fastest lag. Over a few bars that drift puts the
// last hits several milliseconds off the grid, which is exactly what the feel figures
// measure, so the beat is fitted to the hits.

/**
 * Hits further than this share of a beat from a beat line do not steer the fit (swung and
 * off-beat notes): the "a" of sixteenths swung to two thirds sits a sixth of a beat before
 * the next beat, a kick's second stroke or a flam a few tens of milliseconds off it.
 */
const BEAT_LINE_TOLERANCE = 0.15;
/** Beats either side of the anchor in the first fit: a 1 % error drifts 0.08 beat there, well inside the tolerance. */
const FIRST_SPAN_BEATS = 8;
/** A fit further than this share from the lag's beat is no refinement of it, and the lag's beat stands. */
const MAX_REFINEMENT = 0.03;

export interface TimedHit {
  time: number;
  velocity: number;
}

/**
 * The beat length in seconds that fits the hits near the lines of a rough beat best (least
 * squares, louder hits counting more). The window around the loudest early hit doubles
 * after each fit, so the drift of the rough beat never reaches far enough to miscount a
 * beat; the last fit leaves out the hits its first pass finds far off the line (a flam, a
 * hit the detector placed a few frames early). Gives the rough beat back when too few hits
 * sit near beat lines.
 */
export function refineBeat(hits: readonly TimedHit[], roughBeat: number): number {
  if (!(roughBeat > 0) || hits.length < 2) return roughBeat;
  const first = hits[0].time;
  let anchor = hits[0];
  for (const h of hits) {
    if (h.time > first + FIRST_SPAN_BEATS * roughBeat) break;
    if (h.velocity > anchor.velocity) anchor = h;
  }
  const last = hits[hits.length - 1].time;
  let line: Line = { beat: roughBeat, phase: anchor.time };
  let span = FIRST_SPAN_BEATS * roughBeat;
  for (;;) {
    const points = beatLinePoints(hits, line, line.phase - span, line.phase + span);
    const fit = fitLine(points);
    if (!fit) return roughBeat;
    const covered = fit.phase - span <= first && fit.phase + span >= last;
    line = covered ? fitLine(inliers(points, medianLine(points) ?? fit)) ?? fit : fit;
    if (covered) break;
    span *= 2;
  }
  return Math.abs(line.beat / roughBeat - 1) <= MAX_REFINEMENT ? line.beat : roughBeat;
}

interface Line {
  beat: number;
  phase: number;
}

interface BeatPoint {
  k: number;
  time: number;
  weight: number;
}

/** The hits within [from, to] near a line of the beat grid, with their beat index. */
function beatLinePoints(hits: readonly TimedHit[], line: Line, from: number, to: number): BeatPoint[] {
  const points: BeatPoint[] = [];
  for (const h of hits) {
    if (h.time < from || h.time > to) continue;
    const x = (h.time - line.phase) / line.beat;
    const k = round(x);
    if (Math.abs(x - k) < BEAT_LINE_TOLERANCE) points.push({ k, time: h.time, weight: h.velocity > 0 ? h.velocity : 1 });
  }
  return points;
}

/** Weighted least squares of time against beat index; none without two distinct beats. */
function fitLine(points: readonly BeatPoint[]): Line | null {
  let sw = 0;
  let sk = 0;
  let st = 0;
  let skk = 0;
  let skt = 0;
  for (const p of points) {
    sw += p.weight;
    sk += p.weight * p.k;
    st += p.weight * p.time;
    skk += p.weight * p.k * p.k;
    skt += p.weight * p.k * p.time;
  }
  const den = sw * skk - sk * sk;
  // Relative to the sums, so that one beat index repeated (den 0 up to rounding) counts as none.
  if (!(den > 1e-9 * sw * skk)) return null;
  const beat = (sw * skt - sk * st) / den;
  if (!(beat > 0) || !Number.isFinite(beat)) return null;
  return { beat, phase: (st - beat * sk) / sw };
}

/** Points beyond this many are thinned evenly before the pairwise slopes (their count grows with the square). */
const MAX_MEDIAN_POINTS = 256;

// The pairwise slopes, grown as needed: fresh memory is slow to come by.
let slopeScratch = new Float64Array(0);

/**
 * The line through the median of the pairwise slopes and the median intercept: one hit far
 * off the line moves it not at all, so it tells which hits a least-squares fit should leave out.
 */
function medianLine(points: readonly BeatPoint[]): Line | null {
  const step = Math.max(1, Math.ceil(points.length / MAX_MEDIAN_POINTS));
  const used = points.filter((_, i) => i % step === 0);
  // Tens of thousands of slopes: a typed array sorts them numerically without a call per
  // comparison. Only a zero can land differently (−0 before +0), and a zero beat is refused
  // whatever its sign.
  const pairs = (used.length * (used.length - 1)) / 2;
  if (slopeScratch.length < pairs) slopeScratch = new Float64Array(pairs);
  const all = slopeScratch;
  let count = 0;
  for (let i = 0; i < used.length; i++) {
    for (let j = i + 1; j < used.length; j++) {
      const dk = used[j].k - used[i].k;
      if (dk !== 0) all[count++] = (used[j].time - used[i].time) / dk;
    }
  }
  if (count === 0) return null;
  const slopes = all.subarray(0, count).sort();
  const beat = slopes[Math.floor(0.5 * (count - 1))];
  if (!(beat > 0)) return null;
  const intercepts = points.map((p) => p.time - beat * p.k).sort((a, b) => a - b);
  return { beat, phase: intercepts[Math.floor(0.5 * (intercepts.length - 1))] };
}

/** Seconds: residual spread below which a hit is never an outlier (the detector's own frame jitter). */
const MIN_SPREAD_SEC = 0.001;
/** Residuals beyond this many robust standard deviations leave the fit. */
const OUTLIER_SPREADS = 3;

function inliers(points: readonly BeatPoint[], line: Line): BeatPoint[] {
  const residual = (p: BeatPoint) => p.time - (line.phase + line.beat * p.k);
  const sorted = points.map(residual).sort((a, b) => a - b);
  const median = sorted[Math.floor(0.5 * (sorted.length - 1))];
  const spread = sorted.map((r) => Math.abs(r - median)).sort((a, b) => a - b);
  // 1.4826 turns the median absolute deviation into a standard deviation for normal data.
  const sigma = Math.max(MIN_SPREAD_SEC, 1.4826 * spread[Math.floor(0.5 * (spread.length - 1))]);
  return points.filter((p) => Math.abs(residual(p) - median) <= OUTLIER_SPREADS * sigma);
}

function foldTempo(bpm: number): number {
  let tempo = bpm;
  while (tempo < MIN_BPM) tempo *= 2;
  while (tempo >= MAX_BPM) tempo /= 2;
  return tempo;
}

/** Tempo in BPM with one decimal within [70, 180), or undefined when the loop shows no period. */
export function estimateTempo(buffer: AudioBufferLike, options?: DetectorOptions): number | undefined {
  return estimateTempoIn(detectionInput(buffer), options);
}

/** `estimateTempo` on a buffer's detection input, taken once for several runs. */
export function estimateTempoIn(input: DetectionInput, options?: DetectorOptions): number | undefined {
  const { flux, fluxHopSec: h, onsets } = detectOnsetsIn(input, options);
  const frames = flux.length;
  const a = round(60 / FASTEST_LAG_BPM / h);
  const b = Math.min(frames - 1, round(60 / SLOWEST_LAG_BPM / h));
  if (!(b > a)) return undefined;
  let bestLag = 0;
  let bestScore = -Infinity;
  for (let d = a; d <= b; d++) {
    let sum = 0;
    for (let k = 0; k + d < frames; k++) sum += flux[k] * flux[k + d];
    const score = sum / Math.sqrt(d);
    if (score > bestScore) {
      bestScore = score;
      bestLag = d;
    }
  }
  if (!(bestScore > 0)) return undefined;
  const rough = foldTempo(60 / (bestLag * h));
  const tempo = foldTempo(60 / refineBeat(onsets, 60 / rough));
  let rounded = round(tempo * 10) / 10;
  // Rounding a tempo just under the top of the range up to it would leave the range.
  if (rounded >= MAX_BPM) rounded = round(tempo * 5) / 10;
  return rounded;
}
