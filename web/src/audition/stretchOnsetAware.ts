// The page's own time-stretch for drum loops: cut just ahead of every transient, move the
// pieces to their new times, lengthen a piece from its own tail and shorten it with a fade.
// No spectral work: one pass over the analysis frames and one over the output.
import type { AudioBufferLike } from '../engine/types';
import { roundHalfUp, toBuffer } from './buffers';
import { stretchTempo } from './stretchTempo';

/** Analysis frame: 4 ms, at least 32 samples. */
const HOP_SEC = 0.004;
/** Two transients closer than this are one. */
const MIN_GAP_SEC = 0.028;
/** The neighbourhood a rise is compared with. */
const HALF_WINDOW_SEC = 0.25;
const TRANSIENT_OVER_MEAN = 1.8;
const TRANSIENT_FLOOR = 0.0001;
const ECHO_OVER_MEAN = 1.15;
const ECHO_FLOOR = 0.00005;
/** Cuts fall this far ahead of a transient's frame so its attack stays whole. */
const PRE_ROLL_SEC = 0.003;
/** Cuts closer to the previous candidate than this make no segment of their own. */
const MIN_SEGMENT_SEC = 0.01;
const FADE_OUT_SEC = 0.02;
const FADE_IN_SEC = 0.002;
const CROSSFADE_SEC = 0.01;
/** A tail loop starts at least this far into its segment (past the hit itself)... */
const LOOP_START_SEC = 0.04;
/** ...or just after a later echo mark, and is at most this long. */
const LOOP_AFTER_MARK_SEC = 0.005;
const LOOP_MAX_SEC = 0.08;
const GRAIN_SEC = 0.012;
const GRAIN_MIN_SEC = 0.002;
const GRAIN_FIRST_GAIN = 0.6;
const GRAIN_DECAY = 0.55;
const GRAIN_LAST_GAIN = 0.02;
const GRAIN_MAX_REPEATS = 6;
/** The attack of a transient is its first sample whose step reaches this share of the largest step nearby. */
const ATTACK_SHARE = 0.3;

const raisedCosine = (x: number) => 0.5 - 0.5 * Math.cos(Math.PI * x);

export interface OnsetAnalysis {
  hop: number;
  /** Frame indexes, increasing, at least the minimum gap apart. */
  transients: number[];
  /** Sample positions of weaker rises, where tail loops may start. */
  echoMarks: number[];
  /** Per transient: the sample where its attack begins. */
  attacks: number[];
}

function midSignal(buffer: AudioBufferLike): Float32Array {
  const left = buffer.getChannelData(0);
  if (buffer.numberOfChannels < 2) return left;
  const right = buffer.getChannelData(1);
  const m = new Float32Array(buffer.length);
  for (let i = 0; i < m.length; i++) m[i] = (left[i] + right[i]) / 2;
  return m;
}

// The first sample from a frame ahead of the transient's frame to two frames after it whose
// step reaches a share of the largest step there: the frame tells where the hit is to 4 ms,
// this to the sample, so that hits can be put back where they belong.
function attackSample(m: Float32Array, frame: number, hop: number): number {
  const from = Math.max(1, (frame - 1) * hop);
  const to = Math.min(m.length, (frame + 2) * hop);
  let largest = 0;
  for (let i = from; i < to; i++) largest = Math.max(largest, Math.abs(m[i] - m[i - 1]));
  if (!(largest > 0)) return frame * hop;
  const threshold = ATTACK_SHARE * largest;
  for (let i = from; i < to; i++) if (Math.abs(m[i] - m[i - 1]) >= threshold) return i;
  return frame * hop;
}

/** Transients and echo marks of a buffer, from the rise of the level of its first difference. */
export function analyseOnsets(buffer: AudioBufferLike): OnsetAnalysis {
  const R = buffer.sampleRate;
  const N = buffer.length;
  const H = Math.max(32, roundHalfUp(R * HOP_SEC));
  const F = Math.max(1, Math.floor(N / H));
  const m = midSignal(buffer);

  const energy = new Float64Array(F);
  for (let k = 0; k < F; k++) {
    let sum = 0;
    const end = Math.min(N, k * H + H);
    for (let i = Math.max(1, k * H); i < end; i++) {
      const d = m[i] - m[i - 1];
      sum += d * d;
    }
    energy[k] = Math.sqrt(sum / H);
  }
  const rise = new Float64Array(F);
  for (let k = 1; k < F; k++) rise[k] = Math.max(0, energy[k] - energy[k - 1]);
  const prefix = new Float64Array(F + 1);
  for (let k = 0; k < F; k++) prefix[k + 1] = prefix[k] + rise[k];
  const G = roundHalfUp((R * MIN_GAP_SEC) / H);
  const W = Math.max(4, roundHalfUp((R * HALF_WINDOW_SEC) / H));
  const meanAround = (k: number) => {
    const lo = Math.max(0, k - W);
    const hi = Math.min(F - 1, k + W - 1);
    return (prefix[hi + 1] - prefix[lo]) / (hi - lo + 1);
  };
  const isPeak = (k: number) => rise[k] >= rise[k - 1] && rise[k] >= rise[k + 1];

  const transients: number[] = [];
  const echoMarks: number[] = [];
  for (let k = 1; k <= F - 2; k++) {
    if (!isPeak(k)) continue;
    const mean = meanAround(k);
    if (rise[k] >= ECHO_OVER_MEAN * mean && rise[k] >= ECHO_FLOOR) echoMarks.push(k * H);
    if (rise[k] < TRANSIENT_OVER_MEAN * mean || rise[k] < TRANSIENT_FLOOR) continue;
    const last = transients.length - 1;
    if (last >= 0 && k - transients[last] < G) {
      if (rise[k] > rise[transients[last]]) transients[last] = k;
    } else {
      transients.push(k);
    }
  }
  return { hop: H, transients, echoMarks, attacks: transients.map((k) => attackSample(m, k, H)) };
}

interface Segment {
  /** Source start (a cut) and end of its own part (the next cut). */
  a: number;
  b: number;
  /** Sample of the hit that begins the segment, or the cut itself for the first. */
  attack: number;
}

function segmentsOf(N: number, R: number, analysis: OnsetAnalysis): Segment[] {
  const T = roundHalfUp(R * PRE_ROLL_SEC);
  const minGap = roundHalfUp(R * MIN_SEGMENT_SEC);
  const candidates = [{ at: 0, attack: 0 }];
  // A hit that begins in the frame before its rise peaks is cut ahead of its attack, not inside it.
  analysis.transients.forEach((k, i) => {
    const attack = analysis.attacks[i];
    candidates.push({ at: Math.max(0, Math.min(k * analysis.hop, attack) - T), attack });
  });
  candidates.push({ at: N, attack: N });
  const cuts = [candidates[0]];
  for (let i = 1; i < candidates.length; i++) {
    if (candidates[i].at > candidates[i - 1].at + minGap) cuts.push(candidates[i]);
  }
  if (cuts[cuts.length - 1].at !== N) cuts.push({ at: N, attack: N });
  const out: Segment[] = [];
  for (let i = 0; i + 1 < cuts.length; i++) out.push({ a: cuts[i].at, b: cuts[i + 1].at, attack: cuts[i].attack });
  return out;
}

/**
 * The stretched loop: stereo, max(1, round(N / factor)) frames at the input's rate. A factor
 * above 1 is faster (shorter). Without any transient the loop goes through the plain tempo
 * stretch. A factor that is not a positive number is taken as 1.
 */
export function stretchOnsetAware(buffer: AudioBufferLike, factor: number): AudioBufferLike {
  const f = factor > 0 && Number.isFinite(factor) ? factor : 1;
  const R = buffer.sampleRate;
  const N = buffer.length;
  if (N === 0 || buffer.numberOfChannels === 0) return stretchTempo(buffer, f);
  const analysis = analyseOnsets(buffer);
  if (analysis.transients.length === 0) return stretchTempo(buffer, f);

  const src = [buffer.getChannelData(0), buffer.getChannelData(buffer.numberOfChannels > 1 ? 1 : 0)];
  const M = Math.max(1, roundHalfUp(N / f));
  const out = [new Float32Array(M), new Float32Array(M)];
  const T = roundHalfUp(R * PRE_ROLL_SEC);
  const fadeOut = roundHalfUp(R * FADE_OUT_SEC);
  const fadeIn = roundHalfUp(R * FADE_IN_SEC);
  const X = roundHalfUp(R * CROSSFADE_SEC);
  const loopStart = roundHalfUp(R * LOOP_START_SEC);
  const afterMark = roundHalfUp(R * LOOP_AFTER_MARK_SEC);
  const loopMax = roundHalfUp(R * LOOP_MAX_SEC);
  const grainMax = roundHalfUp(R * GRAIN_SEC);
  const grainMin = roundHalfUp(R * GRAIN_MIN_SEC);
  const marks = analysis.echoMarks;
  const at = (d: Float32Array, i: number) => (i >= 0 && i < N ? d[i] : 0);

  const segments = segmentsOf(N, R, analysis);
  // Each segment goes where its hit lands at its new time, the stretch of the piece ahead of
  // the hit included; the first begins the output.
  const place = segments.map((s, i) => (i === 0 ? roundHalfUp(s.a / f) : roundHalfUp(s.attack / f) - (s.attack - s.a)));
  const seg = [new Float32Array(0), new Float32Array(0)];

  segments.forEach((segment, index) => {
    const last = index === segments.length - 1;
    const start = place[index];
    let Y = (last ? M : place[index + 1]) - start;
    if (start < 0 || Y <= 0) return;
    if (start + Y > M) Y = M - start;
    if (Y <= 0) return;
    const { a, b } = segment;
    const S = Math.min(N, b + T);
    if (seg[0].length < Y) {
      seg[0] = new Float32Array(Y);
      seg[1] = new Float32Array(Y);
    }
    const [o0, o1] = seg;
    const [s0, s1] = src;

    let p = a;
    let j = 0;
    while (j < Y) {
      const r = S - p;
      if (r > X || Y - j <= r) {
        o0[j] = at(s0, p);
        o1[j] = at(s1, p);
        p++;
        j++;
        continue;
      }
      // The segment must grow: loop the last stretch of its tail, or let a grain ring out.
      let L = a + Math.min(loopStart, Math.floor((S - a) / 2));
      for (let i = marks.length - 1; i >= 0; i--) {
        if (marks[i] <= a) break;
        if (marks[i] <= p - 2 * X) {
          L = Math.max(L, marks[i] + afterMark);
          break;
        }
      }
      const D = Math.min(loopMax, p - L);
      if (D > X) {
        for (let i = 0; i < X && j < Y; i++, j++) {
          const g = 0.5 + 0.5 * Math.cos((Math.PI * i) / X);
          o0[j] = at(s0, p + i) * g + at(s0, p + i - D) * (1 - g);
          o1[j] = at(s1, p + i) * g + at(s1, p + i - D) * (1 - g);
        }
        p = p + X - D;
        continue;
      }
      const E = Math.min(grainMax, Math.max(0, p - a - fadeIn));
      if (E <= grainMin) {
        o0[j] = 0;
        o1[j] = 0;
        j++;
        continue;
      }
      let gain = GRAIN_FIRST_GAIN;
      for (let rep = 0; rep < GRAIN_MAX_REPEATS && gain > GRAIN_LAST_GAIN && j < Y; rep++) {
        for (let i = 0; i < E && j < Y; i++, j++) {
          const w = (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / E)) * gain;
          o0[j] = at(s0, p - E + i) * w;
          o1[j] = at(s1, p - E + i) * w;
        }
        gain *= GRAIN_DECAY;
      }
      for (; j < Y; j++) {
        o0[j] = 0;
        o1[j] = 0;
      }
    }

    const L1 = index > 0 ? Math.min(fadeIn, Math.floor(Y / 2)) : 0;
    const shortened = a + Y < N;
    const L2 = !last || shortened ? Math.min(fadeOut, Y) : 0;
    for (let m = 0; m < Y; m++) {
      let g = 1;
      if (m < L1) g *= raisedCosine(m / L1);
      if (L2 > 0 && m >= Y - L2) g *= raisedCosine((Y - m) / L2);
      out[0][start + m] += o0[m] * g;
      out[1][start + m] += o1[m] * g;
    }
  });
  return toBuffer(out, R);
}
