// Waveform pictures of a buffer: a peak and a brightness per display bucket.
import { materialise, mixedSignal, onePoleCoefficient, onePoleLowPass, signalOf, type MonoSignal } from './frontEnd';
import type { AudioBufferLike, DisplayPeaks } from './types';

/** Cutoff in Hz of the low-pass whose share of the energy makes a bucket dark. */
const DARK_HZ = 400;

export function displayPeaks(buffer: AudioBufferLike, buckets: number): DisplayPeaks {
  return displayPeaksOf(mixedSignal(buffer), buffer.sampleRate, buckets);
}

/** Display peaks of a mono mix that is at hand already. */
export function displayPeaksOf(mono: Float32Array | MonoSignal, sampleRate: number, buckets: number): DisplayPeaks {
  const K = Number.isFinite(buckets) ? Math.max(0, Math.floor(buckets)) : 0;
  const signal = signalOf(mono);
  const N = signal.length;
  // With at least one sample per bucket the buckets follow one another without a gap or an
  // overlap, so the signal is read bucket by bucket and the low-pass runs along with it; only
  // fewer samples than buckets (which then share samples) need the whole signal at hand.
  const whole = N < K ? materialise(signal) : null;
  const low = whole ? onePoleLowPass(whole, sampleRate, DARK_HZ) : null;
  const bucket = whole ?? new Float32Array(K > 0 ? Math.ceil(N / K) + 1 : 0);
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
    let at = 0;
    if (!whole) {
      signal.read(start, end, bucket);
      at = start;
    }
    for (let i = start; i < end; i++) {
      const x = bucket[i - at];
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
