// The frame envelopes that the detector's wide and narrow passes read, taken in one walk
// over the mono signal.
//
// Built one by one, each envelope would filter the whole signal into an array of its own
// and sum every sample twice (frames overlap by half): six filter passes, four full-length
// arrays and a dozen walks over megabytes for a song. Here each sample is filtered once per
// band and its square added to the two frames it belongs to, in sample order, so every sum
// is the very same floating-point sum that the frame RMS of the filtered signal takes. The
// filtered samples are rounded to single precision as the arrays would hold them, and the
// filter states stay in double precision as in the filters themselves.
import {
  biquadCoefficients,
  FRAME_HOP,
  FRAME_SIZE,
  frameCount,
  onePoleCoefficient,
  READ_CHUNK,
  signalOf,
  type MonoSignal,
} from './frontEnd';

export interface DetectionEnvelopes {
  /** Frame RMS of the three onset bands: below 150 Hz, 150 Hz to 4 kHz, above 4 kHz (not smoothed). */
  low: Float32Array;
  mid: Float32Array;
  high: Float32Array;
  /** Frame RMS of the kick band (double low-pass at 120 Hz). */
  kick: Float32Array;
  /** Frame RMS of the hat band (double high-pass at 6 kHz). */
  hat: Float32Array;
  /** Frame RMS of the dark-hat band (double high-pass at 3.5 kHz); taken when first read. */
  readonly darkHat: Float32Array;
  /** RMS over every fourth sample of the hat band and of the dark-hat band (the latter taken when first read). */
  hatLevel: number;
  readonly darkHatLevel: number;
}

/** The cutoffs in Hz of the bands above. */
export const ONSET_LOW_HZ = 150;
export const ONSET_MID_HZ = 4000;
export const KICK_BAND_HZ = 120;
export const HAT_BAND_HZ = 6000;
export const DARK_HAT_BAND_HZ = 3500;

const fround = Math.fround;

// Layout of the walk's state vector: filter coefficients, filter states, sums.
const C_LOW = 0; // one-pole coefficients: low band, 4 kHz
const C_MID = 1;
const C_KICK = 2; // biquad coefficients n0 n1 n2 m1 m2, five each
const C_HAT = 7;
const C_DARK = 12;
const S_ONEPOLE = 17; // one-pole outputs: low, 4 kHz
const S_KICK = 19; // per biquad band: stage 1 x1 x2 y1 y2, stage 2 x1 x2 y1 y2
const S_HAT = 27;
const S_DARK = 35;
const SUM_PREV = 43; // six sums of the frame that started one hop ago (its second half is under way)
const SUM_NEXT = 49; // six sums of the frame that starts at this hop
const SPARSE = 55; // sums over every fourth sample of the hat and dark-hat bands, and their count
const STATE_SIZE = 58;

/**
 * One hop of samples through every band. A function of its own, called hop by hop, so that
 * the engine compiles it from what whole hops of audio show it, and never from a stretch of
 * leading silence, where every value looks like a small integer.
 */
function walkHop(mono: Float32Array, from: number, to: number, s: Float64Array): void {
  const aLow = s[C_LOW], aMid = s[C_MID];
  const kn0 = s[C_KICK], kn1 = s[C_KICK + 1], kn2 = s[C_KICK + 2], km1 = s[C_KICK + 3], km2 = s[C_KICK + 4];
  const hn0 = s[C_HAT], hn1 = s[C_HAT + 1], hn2 = s[C_HAT + 2], hm1 = s[C_HAT + 3], hm2 = s[C_HAT + 4];
  let yLow = s[S_ONEPOLE], yMid = s[S_ONEPOLE + 1];
  let k1x1 = s[S_KICK], k1x2 = s[S_KICK + 1], k1y1 = s[S_KICK + 2], k1y2 = s[S_KICK + 3];
  let k2x1 = s[S_KICK + 4], k2x2 = s[S_KICK + 5], k2y1 = s[S_KICK + 6], k2y2 = s[S_KICK + 7];
  let h1x1 = s[S_HAT], h1x2 = s[S_HAT + 1], h1y1 = s[S_HAT + 2], h1y2 = s[S_HAT + 3];
  let h2x1 = s[S_HAT + 4], h2x2 = s[S_HAT + 5], h2y1 = s[S_HAT + 6], h2y2 = s[S_HAT + 7];
  let pLow = s[SUM_PREV], pMid = s[SUM_PREV + 1], pHigh = s[SUM_PREV + 2];
  let pKick = s[SUM_PREV + 3], pHat = s[SUM_PREV + 4];
  let cLow = s[SUM_NEXT], cMid = s[SUM_NEXT + 1], cHigh = s[SUM_NEXT + 2];
  let cKick = s[SUM_NEXT + 3], cHat = s[SUM_NEXT + 4];
  let sparseHat = s[SPARSE], sparseCount = s[SPARSE + 2];

  for (let i = from; i < to; i++) {
    const x = mono[i];

    yLow += aLow * (x - yLow);
    yMid += aMid * (x - yMid);
    const lowV = fround(yLow);
    const lp4k = fround(yMid);
    const midV = fround(lp4k - lowV);
    const highV = fround(x - lp4k);

    const k1 = kn0 * x + kn1 * k1x1 + kn2 * k1x2 - km1 * k1y1 - km2 * k1y2;
    k1x2 = k1x1; k1x1 = x; k1y2 = k1y1; k1y1 = k1;
    const kIn = fround(k1);
    const k2 = kn0 * kIn + kn1 * k2x1 + kn2 * k2x2 - km1 * k2y1 - km2 * k2y2;
    k2x2 = k2x1; k2x1 = kIn; k2y2 = k2y1; k2y1 = k2;
    const kickV = fround(k2);

    const h1 = hn0 * x + hn1 * h1x1 + hn2 * h1x2 - hm1 * h1y1 - hm2 * h1y2;
    h1x2 = h1x1; h1x1 = x; h1y2 = h1y1; h1y1 = h1;
    const hIn = fround(h1);
    const h2 = hn0 * hIn + hn1 * h2x1 + hn2 * h2x2 - hm1 * h2y1 - hm2 * h2y2;
    h2x2 = h2x1; h2x1 = hIn; h2y2 = h2y1; h2y1 = h2;
    const hatV = fround(h2);

    const qLow = lowV * lowV;
    const qMid = midV * midV;
    const qHigh = highV * highV;
    const qKick = kickV * kickV;
    const qHat = hatV * hatV;
    pLow += qLow; cLow += qLow;
    pMid += qMid; cMid += qMid;
    pHigh += qHigh; cHigh += qHigh;
    pKick += qKick; cKick += qKick;
    pHat += qHat; cHat += qHat;
    if ((i & 3) === 0) {
      sparseHat += qHat;
      sparseCount++;
    }
  }

  s[S_ONEPOLE] = yLow; s[S_ONEPOLE + 1] = yMid;
  s[S_KICK] = k1x1; s[S_KICK + 1] = k1x2; s[S_KICK + 2] = k1y1; s[S_KICK + 3] = k1y2;
  s[S_KICK + 4] = k2x1; s[S_KICK + 5] = k2x2; s[S_KICK + 6] = k2y1; s[S_KICK + 7] = k2y2;
  s[S_HAT] = h1x1; s[S_HAT + 1] = h1x2; s[S_HAT + 2] = h1y1; s[S_HAT + 3] = h1y2;
  s[S_HAT + 4] = h2x1; s[S_HAT + 5] = h2x2; s[S_HAT + 6] = h2y1; s[S_HAT + 7] = h2y2;
  s[SUM_PREV] = pLow; s[SUM_PREV + 1] = pMid; s[SUM_PREV + 2] = pHigh;
  s[SUM_PREV + 3] = pKick; s[SUM_PREV + 4] = pHat;
  s[SUM_NEXT] = cLow; s[SUM_NEXT + 1] = cMid; s[SUM_NEXT + 2] = cHigh;
  s[SUM_NEXT + 3] = cKick; s[SUM_NEXT + 4] = cHat;
  s[SPARSE] = sparseHat; s[SPARSE + 2] = sparseCount;
}

/**
 * One hop of samples through the dark-hat band alone, as `walkHop` took it beside the other
 * bands: the same operations on the same values. The detector reads this band only for a
 * loop with hardly any hats, so it is walked on its own when first asked for.
 */
function walkDarkHop(mono: Float32Array, from: number, to: number, s: Float64Array): void {
  const dn0 = s[C_DARK], dn1 = s[C_DARK + 1], dn2 = s[C_DARK + 2], dm1 = s[C_DARK + 3], dm2 = s[C_DARK + 4];
  let d1x1 = s[S_DARK], d1x2 = s[S_DARK + 1], d1y1 = s[S_DARK + 2], d1y2 = s[S_DARK + 3];
  let d2x1 = s[S_DARK + 4], d2x2 = s[S_DARK + 5], d2y1 = s[S_DARK + 6], d2y2 = s[S_DARK + 7];
  let pDark = s[SUM_PREV + 5], cDark = s[SUM_NEXT + 5], sparseDark = s[SPARSE + 1];
  for (let i = from; i < to; i++) {
    const x = mono[i];
    const d1 = dn0 * x + dn1 * d1x1 + dn2 * d1x2 - dm1 * d1y1 - dm2 * d1y2;
    d1x2 = d1x1; d1x1 = x; d1y2 = d1y1; d1y1 = d1;
    const dIn = fround(d1);
    const d2 = dn0 * dIn + dn1 * d2x1 + dn2 * d2x2 - dm1 * d2y1 - dm2 * d2y2;
    d2x2 = d2x1; d2x1 = dIn; d2y2 = d2y1; d2y1 = d2;
    const darkV = fround(d2);
    const qDark = darkV * darkV;
    pDark += qDark; cDark += qDark;
    if ((i & 3) === 0) sparseDark += qDark;
  }
  s[S_DARK] = d1x1; s[S_DARK + 1] = d1x2; s[S_DARK + 2] = d1y1; s[S_DARK + 3] = d1y2;
  s[S_DARK + 4] = d2x1; s[S_DARK + 5] = d2x2; s[S_DARK + 6] = d2y1; s[S_DARK + 7] = d2y2;
  s[SUM_PREV + 5] = pDark; s[SUM_NEXT + 5] = cDark; s[SPARSE + 1] = sparseDark;
}

/** The envelopes first .. end − 1 of a walk (low, mid, high, kick, hat, dark hat). */
type Bands = readonly [number, number];
const MAIN_BANDS: Bands = [0, 5];
const DARK_BANDS: Bands = [5, 6];

/**
 * Stores the frame that started one hop before `hop` (its two hops are summed) in envelopes
 * first .. end − 1, then lets the frame that started at `hop` run on into the next hop.
 */
function closeFrame(out: Float32Array[], hop: number, n: number, s: Float64Array, first: number, end: number): void {
  const f = hop - 1;
  if (f >= 0 && f < out[first].length) {
    const start = f * FRAME_HOP;
    const count = Math.max(1, Math.min(n, start + FRAME_SIZE) - start);
    for (let e = first; e < end; e++) out[e][f] = Math.sqrt(s[SUM_PREV + e] / count);
  }
  for (let e = first; e < end; e++) {
    s[SUM_PREV + e] = s[SUM_NEXT + e];
    s[SUM_NEXT + e] = 0;
  }
}

function setBiquad(s: Float64Array, at: number, kind: string, cutoff: number, sampleRate: number): void {
  const c = biquadCoefficients(kind, cutoff, sampleRate);
  s[at] = c.n0;
  s[at + 1] = c.n1;
  s[at + 2] = c.n2;
  s[at + 3] = c.m1;
  s[at + 4] = c.m2;
}

function rms(sum: number, count: number): number {
  return count > 0 ? Math.sqrt(sum / count) : 0;
}

/**
 * Index of the first sample of the signal that is not 0, the length when there is none; `chunk`
 * is left holding the stretch of READ_CHUNK samples from `base` that it lies in.
 */
function firstSoundIn(signal: MonoSignal, chunk: Float32Array, take: ChunkTaker | undefined): { first: number; base: number } {
  const n = signal.length;
  for (let base = 0; base < n; base += READ_CHUNK) {
    const end = Math.min(n, base + READ_CHUNK);
    signal.read(base, end, chunk);
    take?.(chunk, base, end - base);
    for (let i = 0; i < end - base; i++) if (chunk[i] !== 0) return { first: base + i, base };
  }
  return { first: n, base: n };
}

/** Hands over samples base .. base + count − 1 of the signal, held at the start of `x`. */
export type ChunkTaker = (x: Float32Array, base: number, count: number) => void;

/**
 * Walks the signal hop by hop with `step` from the hop where the sound starts, closing the
 * frames of `bands` in `out`. The count of every-fourth samples before that hop is left in
 * the state. `hand`, when given, is handed every stretch the walk reads.
 */
function walkSignal(
  signal: MonoSignal,
  s: Float64Array,
  out: Float32Array[],
  bands: Bands,
  step: (mono: Float32Array, from: number, to: number, s: Float64Array) => void,
  hand?: ChunkTaker,
): void {
  const n = signal.length;
  // Through leading silence every filter stays at rest and every sum at 0: the walk starts
  // at the hop where the sound does, and the silent frames and every-fourth samples before
  // it are counted as the zeros they are.
  // The signal is read a stretch at a time; stretches start on hops, and so on multiples of
  // four, which keeps the every-fourth-sample sums on the same samples.
  const chunk = new Float32Array(READ_CHUNK);
  const found = firstSoundIn(signal, chunk, hand);
  let hop = Math.floor(found.first / FRAME_HOP);
  s[SPARSE + 2] = Math.ceil(Math.min(n, hop * FRAME_HOP) / 4);
  let base = found.base;
  let chunkEnd = Math.min(n, base + READ_CHUNK);
  for (let from = hop * FRAME_HOP; from < n; from += FRAME_HOP, hop++) {
    if (from < base || from >= chunkEnd) {
      base = from;
      chunkEnd = Math.min(n, base + READ_CHUNK);
      signal.read(base, chunkEnd, chunk);
      hand?.(chunk, base, chunkEnd - base);
    }
    step(chunk, from - base, Math.min(n, from + FRAME_HOP) - base, s);
    closeFrame(out, hop, n, s, bands[0], bands[1]);
  }
  // The last frame that started ends with the signal.
  closeFrame(out, hop, n, s, bands[0], bands[1]);
}

/**
 * The envelopes of a signal. `take`, when given, is handed every sample of the signal once,
 * in order, stretch by stretch as the walk reads them, for a measure of its own. The dark-hat
 * band is walked when it is first read.
 */
export function detectionEnvelopes(mono: Float32Array | MonoSignal, sampleRate: number, take?: ChunkTaker): DetectionEnvelopes {
  const signal = signalOf(mono);
  const n = signal.length;
  const frames = frameCount(n);
  const out = Array.from({ length: 6 }, (_, e) => (e < MAIN_BANDS[1] ? new Float32Array(frames) : new Float32Array(0)));
  const s = new Float64Array(STATE_SIZE);
  s[C_LOW] = onePoleCoefficient(sampleRate, ONSET_LOW_HZ);
  s[C_MID] = onePoleCoefficient(sampleRate, ONSET_MID_HZ);
  setBiquad(s, C_KICK, 'lp', KICK_BAND_HZ, sampleRate);
  setBiquad(s, C_HAT, 'hp', HAT_BAND_HZ, sampleRate);

  // The stretches read tile the signal, save that a silent signal's last hop is read twice:
  // what was handed over already is not handed over again.
  let handed = 0;
  const hand: ChunkTaker | undefined = take
    ? (x, base, count) => {
        const skip = Math.max(0, handed - base);
        if (count <= skip) return;
        take(skip > 0 ? x.subarray(skip) : x, base + skip, count - skip);
        handed = base + count;
      }
    : undefined;
  walkSignal(signal, s, out, MAIN_BANDS, walkHop, hand);
  const sparseCount = s[SPARSE + 2];

  let dark: { env: Float32Array; level: number } | null = null;
  const darkBand = (): { env: Float32Array; level: number } => {
    if (!dark) {
      const d = new Float64Array(STATE_SIZE);
      setBiquad(d, C_DARK, 'hp', DARK_HAT_BAND_HZ, sampleRate);
      const bands = out.slice();
      bands[DARK_BANDS[0]] = new Float32Array(frames);
      walkSignal(signal, d, bands, DARK_BANDS, walkDarkHop);
      // Both walks start on the same hop and count the same every-fourth samples.
      dark = { env: bands[DARK_BANDS[0]], level: rms(d[SPARSE + 1], sparseCount) };
    }
    return dark;
  };
  return {
    low: out[0],
    mid: out[1],
    high: out[2],
    kick: out[3],
    hat: out[4],
    get darkHat() {
      return darkBand().env;
    },
    hatLevel: rms(s[SPARSE], sparseCount),
    get darkHatLevel() {
      return darkBand().level;
    },
  };
}
