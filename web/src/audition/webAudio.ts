// The browser's Web Audio behind the audition engine's small interface.
import type { AudioBufferLike } from '../engine/types';
import type { Latency } from '../shell/settings';
import type { AudioContextLike } from './audioGraph';

type ContextClass = new (options?: AudioContextOptions) => AudioContext;

function contextClass(win: Window): ContextClass | undefined {
  const w = win as unknown as { AudioContext?: ContextClass; webkitAudioContext?: ContextClass };
  return w.AudioContext ?? w.webkitAudioContext;
}

/** A new audio context with the latency hint; an engine that rejects the hint gets none. */
export function createBrowserContext(latency: Latency, win: Window = window): AudioContextLike {
  const Ctor = contextClass(win);
  if (!Ctor) throw new Error('no Web Audio in this page');
  try {
    return new Ctor({ latencyHint: latency }) as unknown as AudioContextLike;
  } catch {
    return new Ctor() as unknown as AudioContextLike;
  }
}

/** The buffer itself when it is the browser's own, else a copy the context's sources accept. */
export function playableBuffer(context: AudioContextLike, buffer: AudioBufferLike): unknown {
  const Native = (globalThis as { AudioBuffer?: typeof AudioBuffer }).AudioBuffer;
  if (Native && buffer instanceof Native) return buffer;
  const real = context as unknown as BaseAudioContext;
  const length = Math.max(1, buffer.length);
  const copy = real.createBuffer(Math.max(1, buffer.numberOfChannels), length, buffer.sampleRate);
  for (let c = 0; c < buffer.numberOfChannels; c++) copy.copyToChannel(buffer.getChannelData(c) as Float32Array<ArrayBuffer>, c);
  return copy;
}
