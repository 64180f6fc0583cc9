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
import { biquadCoefficients, FRAME_HOP, FRAME_SIZE, frameCount, onePoleCoefficient } from './frontEnd';

export interface DetectionEnvelopes {
  /** Frame RMS of the three onset bands: below 150 Hz, 150 Hz to 4 kHz, above 4 kHz (not smoothed). */
  low: Float32Array;
  mid: Float32Array;
  high: Float32Array;
  /** Frame RMS of the kick band (double low-pass at 120 Hz). */
  kick: Float32Array;
  /** Frame RMS of the hat band (double high-pass at 6 kHz). */
  hat: Float32Array;
  /** Frame RMS of the dark-hat band (double high-pass at 3.5 kHz). */
  darkHat: Float32Array;
  /** RMS over every fourth sample of the hat band and of the dark-hat band. */
  hatLevel: number;
  darkHatLevel: number;
}

/** The cutoffs in Hz of the bands above. */
export const ONSET_LOW_HZ = 150;
export const ONSET_MID_HZ = 4000;
export const KICK_BAND_HZ = 120;
export const HAT_BAND_HZ = 6000;
export const DARK_HAT_BAND_HZ = 3500;

const fround = Math.fround;

/** Frame f's RMS in each envelope from its sums of squares; frames past the last are not stored. */
function storeFrame(
  out: Float32Array[],
  f: number,
  n: number,
  sLow: number,
  sMid: number,
  sHigh: number,
  sKick: number,
  sHat: number,
  sDark: number,
): void {
  if (f < 0 || f >= out[0].length) return;
  const start = f * FRAME_HOP;
  const count = Math.max(1, Math.min(n, start + FRAME_SIZE) - start);
  out[0][f] = Math.sqrt(sLow / count);
  out[1][f] = Math.sqrt(sMid / count);
  out[2][f] = Math.sqrt(sHigh / count);
  out[3][f] = Math.sqrt(sKick / count);
  out[4][f] = Math.sqrt(sHat / count);
  out[5][f] = Math.sqrt(sDark / count);
}

export function detectionEnvelopes(mono: Float32Array, sampleRate: number): DetectionEnvelopes {
  const n = mono.length;
  const frames = frameCount(n);
  const low = new Float32Array(frames);
  const mid = new Float32Array(frames);
  const high = new Float32Array(frames);
  const kick = new Float32Array(frames);
  const hat = new Float32Array(frames);
  const darkHat = new Float32Array(frames);
  const out = [low, mid, high, kick, hat, darkHat];

  const aLow = onePoleCoefficient(sampleRate, ONSET_LOW_HZ);
  const aMid = onePoleCoefficient(sampleRate, ONSET_MID_HZ);
  // Coefficients in locals: the loop below is the whole cost of detection.
  const k = biquadCoefficients('lp', KICK_BAND_HZ, sampleRate);
  const kn0 = k.n0, kn1 = k.n1, kn2 = k.n2, km1 = k.m1, km2 = k.m2;
  const h = biquadCoefficients('hp', HAT_BAND_HZ, sampleRate);
  const hn0 = h.n0, hn1 = h.n1, hn2 = h.n2, hm1 = h.m1, hm2 = h.m2;
  const d = biquadCoefficients('hp', DARK_HAT_BAND_HZ, sampleRate);
  const dn0 = d.n0, dn1 = d.n1, dn2 = d.n2, dm1 = d.m1, dm2 = d.m2;

  // Filter states: one-poles, then per biquad its last two inputs and outputs (stage 1 and 2).
  let yLow = 0;
  let yMid = 0;
  let k1x1 = 0, k1x2 = 0, k1y1 = 0, k1y2 = 0, k2x1 = 0, k2x2 = 0, k2y1 = 0, k2y2 = 0;
  let h1x1 = 0, h1x2 = 0, h1y1 = 0, h1y2 = 0, h2x1 = 0, h2x2 = 0, h2y1 = 0, h2y2 = 0;
  let d1x1 = 0, d1x2 = 0, d1y1 = 0, d1y2 = 0, d2x1 = 0, d2x2 = 0, d2y1 = 0, d2y2 = 0;
  // Sums of squares of the frame that started one hop ago (its second half is under way)
  // and of the frame that starts at this hop.
  let pLow = 0, pMid = 0, pHigh = 0, pKick = 0, pHat = 0, pDark = 0;
  let cLow = 0, cMid = 0, cHigh = 0, cKick = 0, cHat = 0, cDark = 0;
  let sparseHat = 0;
  let sparseDark = 0;
  let sparseCount = 0;

  let hop = 0;
  for (let from = 0; from < n; from += FRAME_HOP, hop++) {
    const to = Math.min(n, from + FRAME_HOP);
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

      const d1 = dn0 * x + dn1 * d1x1 + dn2 * d1x2 - dm1 * d1y1 - dm2 * d1y2;
      d1x2 = d1x1; d1x1 = x; d1y2 = d1y1; d1y1 = d1;
      const dIn = fround(d1);
      const d2 = dn0 * dIn + dn1 * d2x1 + dn2 * d2x2 - dm1 * d2y1 - dm2 * d2y2;
      d2x2 = d2x1; d2x1 = dIn; d2y2 = d2y1; d2y1 = d2;
      const darkV = fround(d2);

      const qLow = lowV * lowV;
      const qMid = midV * midV;
      const qHigh = highV * highV;
      const qKick = kickV * kickV;
      const qHat = hatV * hatV;
      const qDark = darkV * darkV;
      pLow += qLow; cLow += qLow;
      pMid += qMid; cMid += qMid;
      pHigh += qHigh; cHigh += qHigh;
      pKick += qKick; cKick += qKick;
      pHat += qHat; cHat += qHat;
      pDark += qDark; cDark += qDark;
      if ((i & 3) === 0) {
        sparseHat += qHat;
        sparseDark += qDark;
        sparseCount++;
      }
    }
    // The frame that started one hop ago is complete; the one that started here runs on.
    storeFrame(out, hop - 1, n, pLow, pMid, pHigh, pKick, pHat, pDark);
    pLow = cLow; pMid = cMid; pHigh = cHigh; pKick = cKick; pHat = cHat; pDark = cDark;
    cLow = 0; cMid = 0; cHigh = 0; cKick = 0; cHat = 0; cDark = 0;
  }
  // The last frame that started ends with the signal (or the signal is shorter than a frame).
  storeFrame(out, n === 0 ? 0 : hop - 1, n, pLow, pMid, pHigh, pKick, pHat, pDark);

  return {
    low,
    mid,
    high,
    kick,
    hat,
    darkHat,
    hatLevel: sparseCount > 0 ? Math.sqrt(sparseHat / sparseCount) : 0,
    darkHatLevel: sparseCount > 0 ? Math.sqrt(sparseDark / sparseCount) : 0,
  };
}
