// Waveform pictures of a buffer: a peak and a brightness per display bucket.
import { monoMix, onePoleLowPass } from './frontEnd';
import type { AudioBufferLike, DisplayPeaks } from './types';

/** Cutoff in Hz of the low-pass whose share of the energy makes a bucket dark. */
const DARK_HZ = 400;

export function displayPeaks(buffer: AudioBufferLike, buckets: number): DisplayPeaks {
  return displayPeaksOf(monoMix(buffer), buffer.sampleRate, buckets);
}

/** Display peaks of a mono mix that is at hand already. */
export function displayPeaksOf(mono: Float32Array, sampleRate: number, buckets: number): DisplayPeaks {
  const K = Number.isFinite(buckets) ? Math.max(0, Math.floor(buckets)) : 0;
  const low = onePoleLowPass(mono, sampleRate, DARK_HZ);
  const N = mono.length;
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
      const x = mono[i];
      const a = Math.abs(x);
      if (a > peak) peak = a;
      energy += x * x;
      lowEnergy += low[i] * low[i];
    }
    peaks[k] = peak;
    if (peak > top) top = peak;
    // A bucket with no energy has no brightness to speak of: paint it mid-ramp.
    const t = energy > 0 ? 1 - lowEnergy / energy : 0.5;
    tone[k] = t > 0 ? Math.min(1, t) : 0;
  }
  if (top > 0) for (let k = 0; k < K; k++) peaks[k] /= top;
  return { peaks, tone };
}
