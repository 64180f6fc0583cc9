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
import { FRAME_HOP, FRAME_SIZE, type MonoSignal } from './frontEnd';

/** Samples before the frame's window that the split reads as the quiet part's context. */
const CONTEXT_BEFORE = 512;
/** Samples after the window, so that an attack at its very end still has a loud part to read. */
const CONTEXT_AFTER = 256;
/** Fewest samples either part must have for its level to mean anything. */
const MIN_PART = 8;
/** Stride of the first pass over the splits. */
const COARSE = 4;

const span = CONTEXT_BEFORE + FRAME_SIZE + CONTEXT_AFTER;
const samples = new Float32Array(span);
const sumRaw = new Float64Array(span + 1);
const sumDiff = new Float64Array(span + 1);

interface Split {
  at: number;
  /** Log ratio of the level after to the level before: how clearly the split is an attack. */
  jump: number;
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
  return { at, jump: Math.log(after / before) };
}

/**
 * The sample at which the drum of the hit found at `frame` starts: always within the frame's
 * window, frame × 256 up to frame × 256 + 511 (cut at the signal's end).
 */
export function attackSample(mono: MonoSignal, frame: number): number {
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
  return chosen ? a + chosen.at : start;
}
