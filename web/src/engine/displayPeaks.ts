// Waveform pictures of a buffer: a peak and a brightness per display bucket.
import { materialise, mixedSignal, onePoleCoefficient, onePoleLowPass, READ_CHUNK, signalOf, type MonoSignal } from './frontEnd';
import type { AudioBufferLike, DisplayPeaks } from './types';

/** Cutoff in Hz of the low-pass whose share of the energy makes a bucket dark. */
const DARK_HZ = 400;

export function displayPeaks(buffer: AudioBufferLike, buckets: number): DisplayPeaks {
  return displayPeaksOf(mixedSignal(buffer), buffer.sampleRate, buckets);
}

/** Whole buckets: a finite count is floored and kept at 0 or more; anything else is 0. */
function bucketCount(buckets: number): number {
  return Number.isFinite(buckets) ? Math.max(0, Math.floor(buckets)) : 0;
}

/**
 * The display peaks of a signal taken as its samples go by, stretch after stretch from the
 * first sample to the last: a walk over the signal for another purpose can take them on the
 * way. Only for at least one sample per bucket, so that the buckets follow one another
 * without a gap or an overlap.
 */
export interface PeaksWalk {
  /** Samples base .. base + count − 1, the next ones of the signal, at the start of `x`. */
  take(x: Float32Array, base: number, count: number): void;
  /** The peaks, once every sample was taken. */
  result(): DisplayPeaks;
}

/** A walk for the display peaks of a signal of `length` samples, or null when it has fewer samples than buckets. */
export function peaksWalk(length: number, sampleRate: number, buckets: number): PeaksWalk | null {
  const K = bucketCount(buckets);
  const N = length;
  if (N < K) return null;
  const a = onePoleCoefficient(sampleRate, DARK_HZ);
  const peaks = new Array<number>(K);
  const tone = new Array<number>(K);
  let y = 0;
  let top = 0;
  // The bucket under way: its bounds and its sums so far.
  let k = 0;
  let end = K > 0 ? Math.min(N, Math.max(1, Math.floor(N / K))) : 0;
  let peak = 0;
  let energy = 0;
  let lowEnergy = 0;
  const close = (): void => {
    peaks[k] = peak;
    if (peak > top) top = peak;
    // A bucket with no energy has no brightness to speak of: paint it mid-ramp.
    const t = energy > 0 ? 1 - lowEnergy / energy : 0.5;
    tone[k] = t > 0 ? Math.min(1, t) : 0;
    k++;
    const start = Math.floor((k * N) / K);
    end = Math.min(N, Math.max(start + 1, Math.floor(((k + 1) * N) / K)));
    peak = 0;
    energy = 0;
    lowEnergy = 0;
  };
  return {
    take(x, base, count) {
      // The sums live in locals while the samples go by: the walk's own variables sit in
      // memory that every access would go through.
      let i = base;
      const stop = base + count;
      let p = peak;
      let e = energy;
      let le = lowEnergy;
      let yy = y;
      while (i < stop && k < K) {
        const to = Math.min(stop, end);
        for (; i < to; i++) {
          const v = x[i - base];
          const abs = Math.abs(v);
          if (abs > p) p = abs;
          e += v * v;
          yy += a * (v - yy);
          // Rounded as the single-precision array of the filtered signal would hold it.
          const l = Math.fround(yy);
          le += l * l;
        }
        if (i === end) {
          peak = p;
          energy = e;
          lowEnergy = le;
          close();
          p = 0;
          e = 0;
          le = 0;
        }
      }
      peak = p;
      energy = e;
      lowEnergy = le;
      y = yy;
    },
    result() {
      if (top > 0) for (let j = 0; j < K; j++) peaks[j] /= top;
      return { peaks, tone };
    },
  };
}

/** Display peaks of a mono mix that is at hand already. */
export function displayPeaksOf(mono: Float32Array | MonoSignal, sampleRate: number, buckets: number): DisplayPeaks {
  const signal = signalOf(mono);
  const N = signal.length;
  const walk = peaksWalk(N, sampleRate, buckets);
  if (walk) {
    const chunk = new Float32Array(Math.min(N, READ_CHUNK));
    for (let base = 0; base < N; base += READ_CHUNK) {
      const count = Math.min(READ_CHUNK, N - base);
      signal.read(base, base + count, chunk);
      walk.take(chunk, base, count);
    }
    return walk.result();
  }
  // Fewer samples than buckets: neighbouring buckets share samples, so the whole signal is at hand.
  const K = bucketCount(buckets);
  const whole = materialise(signal);
  const low = onePoleLowPass(whole, sampleRate, DARK_HZ);
  const peaks = new Array<number>(K);
  const tone = new Array<number>(K);
  let top = 0;
  for (let k = 0; k < K; k++) {
    const start = Math.floor((k * N) / K);
    const end = Math.min(N, Math.max(start + 1, Math.floor(((k + 1) * N) / K)));
    let peak = 0;
    let energy = 0;
    let lowEnergy = 0;
    for (let i = start; i < end; i++) {
      const x = whole[i];
      const abs = Math.abs(x);
      if (abs > peak) peak = abs;
      energy += x * x;
      const l = low[i];
      lowEnergy += l * l;
    }
    peaks[k] = peak;
    if (peak > top) top = peak;
    const t = energy > 0 ? 1 - lowEnergy / energy : 0.5;
    tone[k] = t > 0 ? Math.min(1, t) : 0;
  }
  if (top > 0) for (let k = 0; k < K; k++) peaks[k] /= top;
  return { peaks, tone };
}
