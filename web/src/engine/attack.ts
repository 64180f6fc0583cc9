// Where a detected hit's drum starts, to the sample. The detector finds a hit as the frame
// whose level rose most, which only says the drum starts somewhere in that frame's 512
// samples (11.6 ms at 44.1 kHz); the feel figures and the files need the sample itself.
//
// The attack is read as the point where the signal's variance changes most: the split of a
// stretch around the frame into a quiet part before and a loud part after that is likeliest
// under two levels of Gaussian noise (the onset picker seismologists call the AIC picker).
// It finds a clean attack to a sample or two whatever came before it (silence, noise, the
// ring of an earlier hit), and a soft or smeared one somewhere along its rise; it only ever
// chooses a sample inside the frame's window, so a hit never wanders to a neighbour.
//
// Two views of the signal are split: the samples themselves, where a kick's body stands out
// over the ring of hats, and their first difference, where a hat's hiss stands out over a
// kick still booming. The view whose split shows the larger jump in level decides.
//
// The largest jump is not always the first: a kick struck with a hat jumps most at its body,
// a few milliseconds after the hat's tick, and many kicks rise quietly for a few milliseconds
// (the beater pressing the head) before they slap. So the pick then steps back while the
// stretch before it splits again into a level and a clear rise above it: in the first
// difference, a rise that belongs to this hit's strike, no more than 12 dB below it (the
// wobble of a tom's beating ring lies far lower); in the band below 150 Hz, where a kick's
// lead-in rises from near nothing even over the ring of cymbals, a rise of 15 dB or more,
// larger than an earlier drum's ring swells. Each step back stays inside the frame's window.
import { FRAME_HOP, FRAME_SIZE, onePoleCoefficient, type MonoSignal } from './frontEnd';

/** Samples before the frame's window that the split reads as the quiet part's context. */
const CONTEXT_BEFORE = 512;
/** Samples after the window, so that an attack at its very end still has a loud part to read. */
const CONTEXT_AFTER = 256;
/** Fewest samples either part must have for its level to mean anything. */
const MIN_PART = 8;
/** Stride of the first pass over the splits. */
const COARSE = 4;
/** Cut-off in Hz of the low band (two one-pole low-passes in a row): a kick's body, little of any cymbal. */
const LOW_BAND_HZ = 150;
/** Seconds of signal before the stretch that settle the low band's filter (eight time constants). */
const LOW_PRIME_SEC = 0.008;
/** In the first difference, an earlier rise must stand this many times over the level before it... */
const DIFF_RISE = 2;
/** ...and the strike after the pick must be no more than this many times the rise's level. */
const DIFF_STRIKE_OVER_RISE = 16;
/** In the low band, an earlier rise must stand this many times over the level before it. */
const LOW_RISE = 32;
/** Most steps back: a bound on the work for one hit (a tick and a lead-in take two). */
const MAX_STEPS = 4;

const span = CONTEXT_BEFORE + FRAME_SIZE + CONTEXT_AFTER;
const samples = new Float32Array(span);
const sumRaw = new Float64Array(span + 1);
const sumDiff = new Float64Array(span + 1);
const sumLow = new Float64Array(span + 1);
// Grown to the rate's priming length when first needed.
let prime = new Float32Array(0);

interface Split {
  at: number;
  /** Log ratio of the level after to the level before: how clearly the split is an attack. */
  jump: number;
  /** Mean energy after the split. */
  after: number;
}

/** The cost of splitting the first n samples after k of them: lower is likelier. */
function splitCost(sums: Float64Array, n: number, k: number, floor: number): number {
  const before = Math.max(sums[k] / k, floor);
  const after = Math.max((sums[n] - sums[k]) / (n - k), floor);
  return k * Math.log(before) + (n - k) * Math.log(after);
}

/**
 * The best split within [from, to) of the first n samples, whose energies have the running sums
 * `sums`. The cost falls steadily towards its lowest point from either side, so every
 * `COARSE`th split is tried first and then the splits around the best of those: a hit is read
 * in a quarter of the time, which a song of thousands of hits feels.
 */
function bestSplit(sums: Float64Array, n: number, from: number, to: number): Split | null {
  const total = sums[n];
  if (!(total > 0) || to <= from) return null;
  // A floor under both levels: digital silence must not make a logarithm of 0.
  const floor = (total / n) * 1e-12 + 1e-30;
  let best = Infinity;
  let at = from;
  for (let k = from; k < to; k += COARSE) {
    const cost = splitCost(sums, n, k, floor);
    if (cost < best) {
      best = cost;
      at = k;
    }
  }
  const coarse = at;
  for (let k = Math.max(from, coarse - COARSE + 1); k < Math.min(to, coarse + COARSE); k++) {
    if (k === coarse) continue;
    const cost = splitCost(sums, n, k, floor);
    if (cost < best || (cost === best && k < at)) {
      best = cost;
      at = k;
    }
  }
  const before = Math.max(sums[at] / at, floor);
  const after = Math.max((total - sums[at]) / (n - at), floor);
  return { at, jump: Math.log(after / before), after };
}

/**
 * Running sums of the squares of the stretch's first n samples through the low band. The
 * filter first runs over the `primed` samples before the stretch (fewer at the signal's start),
 * so that a ring already under way reads at its own level instead of swelling from nothing.
 */
function lowBandSums(n: number, primed: number, sampleRate: number): void {
  const a = onePoleCoefficient(sampleRate, LOW_BAND_HZ);
  let y1 = 0;
  let y2 = 0;
  for (let i = 0; i < primed; i++) {
    y1 += a * (prime[i] - y1);
    y2 += a * (y1 - y2);
  }
  sumLow[0] = 0;
  for (let i = 0; i < n; i++) {
    y1 += a * (samples[i] - y1);
    y2 += a * (y1 - y2);
    sumLow[i + 1] = sumLow[i] + y2 * y2;
  }
}

/**
 * The earliest start of the hit at or before split k: steps back while the stretch before it
 * holds a clear rise, never before split `from`. n is the stretch's length.
 */
function stepBack(k: number, from: number, n: number): number {
  for (let step = 0; step < MAX_STEPS; step++) {
    const to = k - MIN_PART + 1;
    if (to <= from) break;
    const strike = (sumDiff[n] - sumDiff[k]) / (n - k);
    const diff = bestSplit(sumDiff, k, from, to);
    if (diff && diff.jump > Math.log(DIFF_RISE) && strike < DIFF_STRIKE_OVER_RISE * diff.after) {
      k = diff.at;
      continue;
    }
    const low = bestSplit(sumLow, k, from, to);
    if (low && low.jump > Math.log(LOW_RISE)) {
      k = low.at;
      continue;
    }
    break;
  }
  return k;
}

/**
 * The sample at which the drum of the hit found at `frame` starts: always within the frame's
 * window, frame × 256 up to frame × 256 + 511 (cut at the signal's end).
 */
export function attackSample(mono: MonoSignal, frame: number, sampleRate: number): number {
  const start = frame * FRAME_HOP;
  const end = Math.min(mono.length, start + FRAME_SIZE);
  if (end - start < 2) return start;
  const a = Math.max(0, start - CONTEXT_BEFORE);
  const b = Math.min(mono.length, end + CONTEXT_AFTER);
  const n = b - a;
  mono.read(a, b, samples);
  sumRaw[0] = 0;
  sumDiff[0] = 0;
  for (let i = 0; i < n; i++) {
    const x = samples[i];
    const d = i > 0 ? x - samples[i - 1] : 0;
    sumRaw[i + 1] = sumRaw[i] + x * x;
    sumDiff[i + 1] = sumDiff[i] + d * d;
  }
  // Split points are counted from the stretch's start: k samples lie before the attack.
  const from = Math.max(start - a, MIN_PART);
  const to = Math.min(end - a, n - MIN_PART);
  if (to <= from) return start;
  const raw = bestSplit(sumRaw, n, from, to);
  const diff = bestSplit(sumDiff, n, from, to);
  const chosen = !raw ? diff : !diff ? raw : diff.jump > raw.jump ? diff : raw;
  if (!chosen) return start;
  const primeFrom = Math.max(0, a - Math.round(LOW_PRIME_SEC * sampleRate));
  const primed = a - primeFrom;
  if (prime.length < primed) prime = new Float32Array(primed);
  mono.read(primeFrom, a, prime);
  // Only the stretch before the pick is ever split again.
  lowBandSums(chosen.at, primed, sampleRate);
  return a + stepBack(chosen.at, from, n);
}
