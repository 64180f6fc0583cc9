// The 5 ms block envelopes that the full-kit passes read (cymbal rings, open hats, tom
// bodies), taken in one walk over the mono signal.
//
// Each band is filtered sample by sample and its squares summed per block in sample order,
// so every block RMS is the very same floating-point value that `blockRms` of the band
// filtered on its own gives; the filtered samples are rounded to single precision as an
// array would hold them. Bands that a switched-off pass would read are left out.
import { biquadCoefficients, blockLength } from './frontEnd';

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
  const withOpen = open !== null;
  const withTom = tomSignal !== null && tomEnv !== null;

  const r = biquadCoefficients('hp', RING_BAND_HZ, sampleRate);
  const rn0 = r.n0, rn1 = r.n1, rn2 = r.n2, rm1 = r.m1, rm2 = r.m2;
  const o = biquadCoefficients('hp', OPEN_BAND_HZ, sampleRate);
  const on0 = o.n0, on1 = o.n1, on2 = o.n2, om1 = o.m1, om2 = o.m2;
  const l = biquadCoefficients('lp', TOM_BAND_LOW_PASS_HZ, sampleRate);
  const ln0 = l.n0, ln1 = l.n1, ln2 = l.n2, lm1 = l.m1, lm2 = l.m2;
  const h = biquadCoefficients('hp', TOM_BAND_HIGH_PASS_HZ, sampleRate);
  const hn0 = h.n0, hn1 = h.n1, hn2 = h.n2, hm1 = h.m1, hm2 = h.m2;

  let rx1 = 0, rx2 = 0, ry1 = 0, ry2 = 0;
  let o1x1 = 0, o1x2 = 0, o1y1 = 0, o1y2 = 0, o2x1 = 0, o2x2 = 0, o2y1 = 0, o2y2 = 0;
  let lx1 = 0, lx2 = 0, ly1 = 0, ly2 = 0, hx1 = 0, hx2 = 0, hy1 = 0, hy2 = 0;

  // The samples after the last whole block still run through the tom filters: the pitch
  // measure reads the band to its end.
  for (let b = 0, from = 0; from < n; b++, from += len) {
    const to = Math.min(n, from + len);
    let sRing = 0;
    let sOpen = 0;
    let sTom = 0;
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
    if (b < blocks) {
      ring[b] = Math.sqrt(sRing / len);
      if (withOpen) open[b] = Math.sqrt(sOpen / len);
      if (withTom) tomEnv[b] = Math.sqrt(sTom / len);
    }
  }
  return { ring, open, tom: withTom ? { signal: tomSignal, env: tomEnv } : null };
}
