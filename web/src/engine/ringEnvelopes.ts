// The 5 ms block envelopes that the full-kit passes read (cymbal rings, open hats, tom
// bodies), taken in one walk over the mono signal.
//
// Each band is filtered sample by sample and its squares summed per block in sample order,
// so every block RMS is the very same floating-point value that `blockRms` of the band
// filtered on its own gives; the filtered samples are rounded to single precision as an
// array would hold them. Bands that a switched-off pass would read are left out.
//
// The tom band's samples are read only around the few hits whose pitch is measured. The walk
// keeps the band's filter states every few blocks instead of the band itself (a song's worth
// of samples), and a read runs the filters on from the nearest state before it: the same
// operations on the same values, so the same samples to the bit.
import type { RingPitch } from './ringPitch';
import { biquadCoefficients, blockLength, firstSound, READ_CHUNK, signalOf, type MonoSignal } from './frontEnd';

/** Cutoffs in Hz: the cymbal ring band, the open-hat band and the tom body band. */
export const RING_BAND_HZ = 3000;
export const OPEN_BAND_HZ = 7000;
export const TOM_BAND_LOW_PASS_HZ = 400;
export const TOM_BAND_HIGH_PASS_HZ = 60;

export interface TomBand {
  /** Length in samples of the band (the mono signal's). */
  length: number;
  /**
   * Samples from .. to − 1 (within 0 .. length) of the mono signal through a low-pass at 400 Hz
   * and a high-pass at 60 Hz. The array may be a working one that the next read overwrites.
   */
  samples: (from: number, to: number) => Float32Array;
  /** Its block RMS. */
  env: Float32Array;
  /** Pitch measures taken of the band, by their first sample: a later run asks for the same ones. */
  pitches: Map<number, RingPitch>;
}

export interface RingEnvelopes {
  /** Block RMS of a single high-pass at 3 kHz. */
  ring: Float32Array;
  /** `ring` smoothed over five blocks, once a pass has asked for it. */
  ringSmooth?: Float32Array;
  /** Block RMS of a double high-pass at 7 kHz; only when asked for. */
  open: Float32Array | null;
  /** Only when asked for. */
  tom: TomBand | null;
}

const fround = Math.fround;

// Layout of the walk's state vector: biquad coefficients n0 n1 n2 m1 m2, then states x1 x2 y1 y2.
const C_RING = 0;
const C_OPEN = 5;
const C_TOM_LP = 10;
const C_TOM_HP = 15;
const S_RING = 20;
const S_OPEN = 24; // two stages
const S_TOM = 32; // low-pass stage, high-pass stage
const SUMS = 40; // ring, open, tom sums of the block under way
const STATE_SIZE = 43;
/** The tom filters' eight states are kept at the start of every this many blocks. */
const TOM_CHECKPOINT_BLOCKS = 8;
const TOM_STATES = 8;

/**
 * One block of samples through the wanted bands. A function of its own, called block by
 * block, so that the engine compiles it from what whole blocks of audio show it, and never
 * from a stretch of leading silence, where every value looks like a small integer.
 */
function walkBlock(mono: Float32Array, from: number, to: number, s: Float64Array, withOpen: boolean, withTom: boolean): void {
  const rn0 = s[C_RING], rn1 = s[C_RING + 1], rn2 = s[C_RING + 2], rm1 = s[C_RING + 3], rm2 = s[C_RING + 4];
  const on0 = s[C_OPEN], on1 = s[C_OPEN + 1], on2 = s[C_OPEN + 2], om1 = s[C_OPEN + 3], om2 = s[C_OPEN + 4];
  const ln0 = s[C_TOM_LP], ln1 = s[C_TOM_LP + 1], ln2 = s[C_TOM_LP + 2], lm1 = s[C_TOM_LP + 3], lm2 = s[C_TOM_LP + 4];
  const hn0 = s[C_TOM_HP], hn1 = s[C_TOM_HP + 1], hn2 = s[C_TOM_HP + 2], hm1 = s[C_TOM_HP + 3], hm2 = s[C_TOM_HP + 4];
  let rx1 = s[S_RING], rx2 = s[S_RING + 1], ry1 = s[S_RING + 2], ry2 = s[S_RING + 3];
  let o1x1 = s[S_OPEN], o1x2 = s[S_OPEN + 1], o1y1 = s[S_OPEN + 2], o1y2 = s[S_OPEN + 3];
  let o2x1 = s[S_OPEN + 4], o2x2 = s[S_OPEN + 5], o2y1 = s[S_OPEN + 6], o2y2 = s[S_OPEN + 7];
  let lx1 = s[S_TOM], lx2 = s[S_TOM + 1], ly1 = s[S_TOM + 2], ly2 = s[S_TOM + 3];
  let hx1 = s[S_TOM + 4], hx2 = s[S_TOM + 5], hy1 = s[S_TOM + 6], hy2 = s[S_TOM + 7];
  let sRing = s[SUMS], sOpen = s[SUMS + 1], sTom = s[SUMS + 2];

  // One loop for every band: the filters' chains of dependent operations then overlap.
  for (let i = from; i < to; i++) {
    const x = mono[i];
    const ry = rn0 * x + rn1 * rx1 + rn2 * rx2 - rm1 * ry1 - rm2 * ry2;
    rx2 = rx1; rx1 = x; ry2 = ry1; ry1 = ry;
    const ringV = fround(ry);
    sRing += ringV * ringV;
    if (withOpen) {
      const o1 = on0 * x + on1 * o1x1 + on2 * o1x2 - om1 * o1y1 - om2 * o1y2;
      o1x2 = o1x1; o1x1 = x; o1y2 = o1y1; o1y1 = o1;
      const oIn = fround(o1);
      const o2 = on0 * oIn + on1 * o2x1 + on2 * o2x2 - om1 * o2y1 - om2 * o2y2;
      o2x2 = o2x1; o2x1 = oIn; o2y2 = o2y1; o2y1 = o2;
      const openV = fround(o2);
      sOpen += openV * openV;
    }
    if (withTom) {
      const ly = ln0 * x + ln1 * lx1 + ln2 * lx2 - lm1 * ly1 - lm2 * ly2;
      lx2 = lx1; lx1 = x; ly2 = ly1; ly1 = ly;
      const lIn = fround(ly);
      const hy = hn0 * lIn + hn1 * hx1 + hn2 * hx2 - hm1 * hy1 - hm2 * hy2;
      hx2 = hx1; hx1 = lIn; hy2 = hy1; hy1 = hy;
      const tomV = fround(hy);
      sTom += tomV * tomV;
    }
  }

  s[S_RING] = rx1; s[S_RING + 1] = rx2; s[S_RING + 2] = ry1; s[S_RING + 3] = ry2;
  s[S_OPEN] = o1x1; s[S_OPEN + 1] = o1x2; s[S_OPEN + 2] = o1y1; s[S_OPEN + 3] = o1y2;
  s[S_OPEN + 4] = o2x1; s[S_OPEN + 5] = o2x2; s[S_OPEN + 6] = o2y1; s[S_OPEN + 7] = o2y2;
  s[S_TOM] = lx1; s[S_TOM + 1] = lx2; s[S_TOM + 2] = ly1; s[S_TOM + 3] = ly2;
  s[S_TOM + 4] = hx1; s[S_TOM + 5] = hx2; s[S_TOM + 6] = hy1; s[S_TOM + 7] = hy2;
  s[SUMS] = sRing; s[SUMS + 1] = sOpen; s[SUMS + 2] = sTom;
}

/**
 * `walkBlock` with every band, as a full-kit run wants them: the same operations in the same
 * order, with no test per sample of which bands are wanted (about a third faster).
 */
function walkBlockAll(mono: Float32Array, from: number, to: number, s: Float64Array): void {
  const rn0 = s[C_RING], rn1 = s[C_RING + 1], rn2 = s[C_RING + 2], rm1 = s[C_RING + 3], rm2 = s[C_RING + 4];
  const on0 = s[C_OPEN], on1 = s[C_OPEN + 1], on2 = s[C_OPEN + 2], om1 = s[C_OPEN + 3], om2 = s[C_OPEN + 4];
  const ln0 = s[C_TOM_LP], ln1 = s[C_TOM_LP + 1], ln2 = s[C_TOM_LP + 2], lm1 = s[C_TOM_LP + 3], lm2 = s[C_TOM_LP + 4];
  const hn0 = s[C_TOM_HP], hn1 = s[C_TOM_HP + 1], hn2 = s[C_TOM_HP + 2], hm1 = s[C_TOM_HP + 3], hm2 = s[C_TOM_HP + 4];
  let rx1 = s[S_RING], rx2 = s[S_RING + 1], ry1 = s[S_RING + 2], ry2 = s[S_RING + 3];
  let o1x1 = s[S_OPEN], o1x2 = s[S_OPEN + 1], o1y1 = s[S_OPEN + 2], o1y2 = s[S_OPEN + 3];
  let o2x1 = s[S_OPEN + 4], o2x2 = s[S_OPEN + 5], o2y1 = s[S_OPEN + 6], o2y2 = s[S_OPEN + 7];
  let lx1 = s[S_TOM], lx2 = s[S_TOM + 1], ly1 = s[S_TOM + 2], ly2 = s[S_TOM + 3];
  let hx1 = s[S_TOM + 4], hx2 = s[S_TOM + 5], hy1 = s[S_TOM + 6], hy2 = s[S_TOM + 7];
  let sRing = s[SUMS], sOpen = s[SUMS + 1], sTom = s[SUMS + 2];

  for (let i = from; i < to; i++) {
    const x = mono[i];
    const ry = rn0 * x + rn1 * rx1 + rn2 * rx2 - rm1 * ry1 - rm2 * ry2;
    rx2 = rx1; rx1 = x; ry2 = ry1; ry1 = ry;
    const ringV = fround(ry);
    sRing += ringV * ringV;
    const o1 = on0 * x + on1 * o1x1 + on2 * o1x2 - om1 * o1y1 - om2 * o1y2;
    o1x2 = o1x1; o1x1 = x; o1y2 = o1y1; o1y1 = o1;
    const oIn = fround(o1);
    const o2 = on0 * oIn + on1 * o2x1 + on2 * o2x2 - om1 * o2y1 - om2 * o2y2;
    o2x2 = o2x1; o2x1 = oIn; o2y2 = o2y1; o2y1 = o2;
    const openV = fround(o2);
    sOpen += openV * openV;
    const ly = ln0 * x + ln1 * lx1 + ln2 * lx2 - lm1 * ly1 - lm2 * ly2;
    lx2 = lx1; lx1 = x; ly2 = ly1; ly1 = ly;
    const lIn = fround(ly);
    const hy = hn0 * lIn + hn1 * hx1 + hn2 * hx2 - hm1 * hy1 - hm2 * hy2;
    hx2 = hx1; hx1 = lIn; hy2 = hy1; hy1 = hy;
    const tomV = fround(hy);
    sTom += tomV * tomV;
  }

  s[S_RING] = rx1; s[S_RING + 1] = rx2; s[S_RING + 2] = ry1; s[S_RING + 3] = ry2;
  s[S_OPEN] = o1x1; s[S_OPEN + 1] = o1x2; s[S_OPEN + 2] = o1y1; s[S_OPEN + 3] = o1y2;
  s[S_OPEN + 4] = o2x1; s[S_OPEN + 5] = o2x2; s[S_OPEN + 6] = o2y1; s[S_OPEN + 7] = o2y2;
  s[S_TOM] = lx1; s[S_TOM + 1] = lx2; s[S_TOM + 2] = ly1; s[S_TOM + 3] = ly2;
  s[S_TOM + 4] = hx1; s[S_TOM + 5] = hx2; s[S_TOM + 6] = hy1; s[S_TOM + 7] = hy2;
  s[SUMS] = sRing; s[SUMS + 1] = sOpen; s[SUMS + 2] = sTom;
}

/** Stores block b of each wanted envelope (when it is a whole block) and starts the next. */
function closeBlock(
  b: number,
  len: number,
  s: Float64Array,
  ring: Float32Array,
  open: Float32Array | null,
  tom: Float32Array | null,
): void {
  if (b < ring.length) {
    ring[b] = Math.sqrt(s[SUMS] / len);
    if (open) open[b] = Math.sqrt(s[SUMS + 1] / len);
    if (tom) tom[b] = Math.sqrt(s[SUMS + 2] / len);
  }
  s[SUMS] = 0;
  s[SUMS + 1] = 0;
  s[SUMS + 2] = 0;
}

function setBiquad(s: Float64Array, at: number, kind: string, cutoff: number, sampleRate: number): void {
  const c = biquadCoefficients(kind, cutoff, sampleRate);
  s[at] = c.n0;
  s[at + 1] = c.n1;
  s[at + 2] = c.n2;
  s[at + 3] = c.m1;
  s[at + 4] = c.m2;
}

// The mono samples a read of the tom band runs its filters over, and the band samples it gives,
// grown as needed: a song has hundreds of reads, and fresh memory is slow to come by.
let tomInput = new Float32Array(0);
let tomOutput = new Float32Array(0);

/**
 * The tom band's samples from .. to − 1, with the filters run on from the state `s` (the
 * layout of the walk's state vector) at sample `at`; the samples before `at` are 0. The
 * same arithmetic as the walk's tom filters, sample for sample. The result is a view of a
 * working array that the next read overwrites.
 */
function tomSamples(signal: MonoSignal, from: number, to: number, at: number, s: Float64Array): Float32Array {
  const count = Math.max(0, to - from);
  if (tomOutput.length < count) tomOutput = new Float32Array(count);
  const out = tomOutput.subarray(0, count);
  out.fill(0, 0, Math.min(count, Math.max(0, at - from)));
  if (tomInput.length < to - at) tomInput = new Float32Array(to - at);
  const mono = tomInput;
  signal.read(at, to, mono);
  const ln0 = s[C_TOM_LP], ln1 = s[C_TOM_LP + 1], ln2 = s[C_TOM_LP + 2], lm1 = s[C_TOM_LP + 3], lm2 = s[C_TOM_LP + 4];
  const hn0 = s[C_TOM_HP], hn1 = s[C_TOM_HP + 1], hn2 = s[C_TOM_HP + 2], hm1 = s[C_TOM_HP + 3], hm2 = s[C_TOM_HP + 4];
  let lx1 = s[S_TOM], lx2 = s[S_TOM + 1], ly1 = s[S_TOM + 2], ly2 = s[S_TOM + 3];
  let hx1 = s[S_TOM + 4], hx2 = s[S_TOM + 5], hy1 = s[S_TOM + 6], hy2 = s[S_TOM + 7];
  // The run-up from the state to the first sample asked for, then the samples themselves.
  const first = Math.max(at, from);
  for (let i = at; i < first; i++) {
    const x = mono[i - at];
    const ly = ln0 * x + ln1 * lx1 + ln2 * lx2 - lm1 * ly1 - lm2 * ly2;
    lx2 = lx1; lx1 = x; ly2 = ly1; ly1 = ly;
    const lIn = fround(ly);
    const hy = hn0 * lIn + hn1 * hx1 + hn2 * hx2 - hm1 * hy1 - hm2 * hy2;
    hx2 = hx1; hx1 = lIn; hy2 = hy1; hy1 = hy;
  }
  for (let i = first; i < to; i++) {
    const x = mono[i - at];
    const ly = ln0 * x + ln1 * lx1 + ln2 * lx2 - lm1 * ly1 - lm2 * ly2;
    lx2 = lx1; lx1 = x; ly2 = ly1; ly1 = ly;
    const lIn = fround(ly);
    const hy = hn0 * lIn + hn1 * hx1 + hn2 * hx2 - hm1 * hy1 - hm2 * hy2;
    hx2 = hx1; hx1 = lIn; hy2 = hy1; hy1 = hy;
    out[i - from] = fround(hy);
  }
  return out;
}

/** Reads of the tom band from the states the walk kept (`checkpoints`, eight per checkpoint). */
function tomReader(mono: MonoSignal, len: number, walkStart: number, coefficients: Float64Array, checkpoints: Float64Array) {
  const every = TOM_CHECKPOINT_BLOCKS * len;
  return (from: number, to: number): Float32Array => {
    const a = Math.max(0, Math.min(from, mono.length));
    const b = Math.max(a, Math.min(to, mono.length));
    const s = new Float64Array(STATE_SIZE);
    s.set(coefficients.subarray(0, S_RING));
    const c = Math.floor(a / every);
    let at = c * every;
    // Before the walk began every state was 0 and so was the band.
    if (at < walkStart) at = walkStart;
    else s.set(checkpoints.subarray(c * TOM_STATES, (c + 1) * TOM_STATES), S_TOM);
    return tomSamples(mono, a, b, at, s);
  };
}

export function ringEnvelopes(
  source: Float32Array | MonoSignal,
  sampleRate: number,
  want: { open: boolean; tom: boolean },
): RingEnvelopes {
  const mono = signalOf(source);
  const n = mono.length;
  const len = Math.max(1, Math.floor(blockLength(sampleRate)));
  const blocks = Math.floor(n / len);
  const ring = new Float32Array(blocks);
  const open = want.open ? new Float32Array(blocks) : null;
  const tomEnv = want.tom ? new Float32Array(blocks) : null;
  // One checkpoint per TOM_CHECKPOINT_BLOCKS blocks, the trailing partial block's included.
  const checkpoints = want.tom ? new Float64Array((Math.floor(Math.ceil(n / len) / TOM_CHECKPOINT_BLOCKS) + 1) * TOM_STATES) : null;

  const s = new Float64Array(STATE_SIZE);
  setBiquad(s, C_RING, 'hp', RING_BAND_HZ, sampleRate);
  setBiquad(s, C_OPEN, 'hp', OPEN_BAND_HZ, sampleRate);
  setBiquad(s, C_TOM_LP, 'lp', TOM_BAND_LOW_PASS_HZ, sampleRate);
  setBiquad(s, C_TOM_HP, 'hp', TOM_BAND_HIGH_PASS_HZ, sampleRate);

  // Through leading silence every filter stays at rest and every block at 0: the walk
  // starts at the block where the sound does. The samples after the last whole block
  // still run through the tom filters: the pitch measure reads the band to its end.
  // The signal is read a stretch of whole blocks at a time.
  const stretch = Math.max(1, Math.floor(READ_CHUNK / len)) * len;
  const chunk = new Float32Array(stretch);
  let first = n;
  for (let base = 0; base < n; base += stretch) {
    const end = Math.min(n, base + stretch);
    mono.read(base, end, chunk);
    const at = firstSound(chunk.subarray(0, end - base));
    if (at < end - base) {
      first = base + at;
      break;
    }
  }
  const walkStart = Math.floor(first / len) * len;
  let base = 0;
  let chunkEnd = 0;
  for (let b = walkStart / len, from = walkStart; from < n; b++, from += len) {
    if (checkpoints && b % TOM_CHECKPOINT_BLOCKS === 0) {
      checkpoints.set(s.subarray(S_TOM, S_TOM + TOM_STATES), (b / TOM_CHECKPOINT_BLOCKS) * TOM_STATES);
    }
    if (from >= chunkEnd) {
      base = from;
      chunkEnd = Math.min(n, base + stretch);
      mono.read(base, chunkEnd, chunk);
    }
    const to = Math.min(n, from + len) - base;
    if (open && checkpoints) walkBlockAll(chunk, from - base, to, s);
    else walkBlock(chunk, from - base, to, s, open !== null, checkpoints !== null);
    closeBlock(b, len, s, ring, open, tomEnv);
  }
  const tom =
    checkpoints && tomEnv
      ? { length: n, samples: tomReader(mono, len, walkStart, s, checkpoints), env: tomEnv, pitches: new Map() }
      : null;
  return { ring, open, tom };
}
