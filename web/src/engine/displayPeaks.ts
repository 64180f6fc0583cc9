// Waveform pictures of a buffer: a peak and a brightness per display bucket.
import { monoMix, onePoleCoefficient, onePoleLowPass } from './frontEnd';
import type { AudioBufferLike, DisplayPeaks } from './types';

/** Cutoff in Hz of the low-pass whose share of the energy makes a bucket dark. */
const DARK_HZ = 400;

export function displayPeaks(buffer: AudioBufferLike, buckets: number): DisplayPeaks {
  return displayPeaksOf(monoMix(buffer), buffer.sampleRate, buckets);
}

/** Display peaks of a mono mix that is at hand already. */
export function displayPeaksOf(mono: Float32Array, sampleRate: number, buckets: number): DisplayPeaks {
  const K = Number.isFinite(buckets) ? Math.max(0, Math.floor(buckets)) : 0;
  const N = mono.length;
  // With at least one sample per bucket the buckets follow one another without a gap or an
  // overlap, so the low-pass runs along with them; only fewer samples than buckets (which
  // then share samples) need the whole filtered signal at hand.
  const low = N < K ? onePoleLowPass(mono, sampleRate, DARK_HZ) : null;
  const a = onePoleCoefficient(sampleRate, DARK_HZ);
  let y = 0;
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
      const abs = Math.abs(x);
      if (abs > peak) peak = abs;
      energy += x * x;
      let l: number;
      if (low) l = low[i];
      else {
        y += a * (x - y);
        // Rounded as the single-precision array of the filtered signal would hold it.
        l = Math.fround(y);
      }
      lowEnergy += l * l;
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
