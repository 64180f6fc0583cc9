import type { AudioBufferLike } from './types';
import { makeAudioBuffer } from './audioBuffer';

// Rates the browser's AudioBuffer constructor accepts; outside them it throws.
export const MIN_BUFFER_RATE = 3000;
export const MAX_BUFFER_RATE = 768000;

// Builds a buffer from channel arrays. On the page it is a real AudioBuffer so that
// Web Audio can play it; elsewhere a plain record with the same reading surface.
// Gives null for a shape the browser would refuse instead of letting it throw.
export function makePcmBuffer(channels: Float32Array[], sampleRate: number): AudioBufferLike | null {
  const length = channels.length > 0 ? channels[0].length : 0;
  if (channels.length === 0 || length === 0) return null;
  if (!(sampleRate >= MIN_BUFFER_RATE && sampleRate <= MAX_BUFFER_RATE)) return null;
  if (channels.some((c) => c.length !== length)) return null;
  const Ctor = (globalThis as { AudioBuffer?: typeof AudioBuffer }).AudioBuffer;
  if (typeof Ctor === 'function') {
    try {
      const buffer = new Ctor({ numberOfChannels: channels.length, length, sampleRate });
      channels.forEach((data, c) => buffer.copyToChannel(data as Float32Array<ArrayBuffer>, c));
      return buffer;
    } catch {
      return null;
    }
  }
  return makeAudioBuffer(channels, sampleRate);
}
