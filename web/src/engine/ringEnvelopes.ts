// The 5 ms block envelopes that the full-kit passes read (cymbal rings, open hats, tom
// bodies), taken in one walk over the mono signal.
//
// Each band is filtered sample by sample and its squares summed per block in sample order,
// so every block RMS is the very same floating-point value that `blockRms` of the band
// filtered on its own gives; the filtered samples are rounded to single precision as an
// array would hold them. Bands that a switched-off pass would read are left out.
import { biquadCoefficients, blockLength, firstSound } from './frontEnd';

/** Cutoffs in Hz: the cymbal ring band, the open-hat band and the tom body band. */
export const RING_BAND_HZ = 3000;
export const OPEN_BAND_HZ = 7000;
export const TOM_BAND_LOW_PASS_HZ = 400;
export const TOM_BAND_HIGH_PASS_HZ = 60;

export interface TomBand {
  /** The mono signal through a low-pass at 400 Hz and a high-pass at 60 Hz. */
  signal: Float32Array;
  /** Its block RMS. */
  env: Float32Array;
}

export interface RingEnvelopes {
  /** Block RMS of a single high-pass at 3 kHz. */
  ring: Float32Array;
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

/**
 * One block of samples through the wanted bands. A function of its own, called block by
 * block, so that the engine compiles it from what whole blocks of audio show it, and never
 * from a stretch of leading silence, where every value looks like a small integer.
 */
function walkBlock(
  mono: Float32Array,
  from: number,
  to: number,
  s: Float64Array,
  withOpen: boolean,
  tomSignal: Float32Array | null,
): void {
  const withTom = tomSignal !== null;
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
      tomSignal[i] = tomV;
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

export function ringEnvelopes(
  mono: Float32Array,
  sampleRate: number,
  want: { open: boolean; tom: boolean },
): RingEnvelopes {
  const n = mono.length;
  const len = Math.max(1, Math.floor(blockLength(sampleRate)));
  const blocks = Math.floor(n / len);
  const ring = new Float32Array(blocks);
  const open = want.open ? new Float32Array(blocks) : null;
  const tomEnv = want.tom ? new Float32Array(blocks) : null;
  const tomSignal = want.tom ? new Float32Array(n) : null;

  const s = new Float64Array(STATE_SIZE);
  setBiquad(s, C_RING, 'hp', RING_BAND_HZ, sampleRate);
  setBiquad(s, C_OPEN, 'hp', OPEN_BAND_HZ, sampleRate);
  setBiquad(s, C_TOM_LP, 'lp', TOM_BAND_LOW_PASS_HZ, sampleRate);
  setBiquad(s, C_TOM_HP, 'hp', TOM_BAND_HIGH_PASS_HZ, sampleRate);

  // Through leading silence every filter stays at rest and every block at 0: the walk
  // starts at the block where the sound does. The samples after the last whole block
  // still run through the tom filters: the pitch measure reads the band to its end.
  for (let b = Math.floor(firstSound(mono) / len), from = b * len; from < n; b++, from += len) {
    walkBlock(mono, from, Math.min(n, from + len), s, open !== null, tomSignal);
    closeBlock(b, len, s, ring, open, tomEnv);
  }
  return { ring, open, tom: tomSignal && tomEnv ? { signal: tomSignal, env: tomEnv } : null };
}
