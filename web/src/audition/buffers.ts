// Audition buffers from channel arrays: real AudioBuffers on the page (so Web Audio can play
// them), plain records elsewhere and for shapes the browser refuses.
import type { AudioBufferLike } from '../engine/types';
import { makeAudioBuffer } from '../engine/audioBuffer';
import { makePcmBuffer } from '../engine/pcmBuffer';

export const FALLBACK_RATE = 44100;

export function toBuffer(channels: Float32Array[], sampleRate: number): AudioBufferLike {
  const rate = sampleRate > 0 && Number.isFinite(sampleRate) ? sampleRate : FALLBACK_RATE;
  return makePcmBuffer(channels, rate) ?? makeAudioBuffer(channels, rate);
}

/** round(x) as the audition's arithmetic defines it: halves upward. */
export const roundHalfUp = (x: number): number => Math.floor(x + 0.5);

/** The largest absolute sample over the arrays. */
export function peakOf(channels: readonly Float32Array[]): number {
  let peak = 0;
  for (const d of channels) {
    for (let i = 0; i < d.length; i++) {
      const a = Math.abs(d[i]);
      if (a > peak) peak = a;
    }
  }
  return peak;
}

/** Scales every array by limit / peak when the peak exceeds the limit. */
export function limitPeak(channels: readonly Float32Array[], limit: number): void {
  const peak = peakOf(channels);
  if (!(peak > limit)) return;
  const g = limit / peak;
  for (const d of channels) for (let i = 0; i < d.length; i++) d[i] *= g;
}
