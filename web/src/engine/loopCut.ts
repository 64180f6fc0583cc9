import type { AudioBufferLike } from './types';
import { round } from './voices';
import { makePcmBuffer } from './pcmBuffer';

// Copies start..end out of a buffer so that it loops without a click: the cut's tail is
// crossfaded (equal power) into the audio just before its start, which is what follows
// the tail when the cut plays in a loop. Where there is no audio before the start, both
// ends get a short linear fade instead.
export function cutLoop(
  buffer: AudioBufferLike,
  startSec: number,
  endSec: number,
  crossfadeSec = 0.012,
): AudioBufferLike {
  const fs = buffer.sampleRate;
  const total = buffer.length;
  const o = Number.isFinite(startSec) ? Math.max(0, round(startSec * fs)) : 0;
  const e = Number.isFinite(endSec) ? Math.min(total, round(endSec * fs)) : total;
  const n = Math.max(1, e - o);
  const cf = Number.isFinite(crossfadeSec) ? round(crossfadeSec * fs) : 0;
  const x = Math.max(0, Math.min(cf, o, Math.floor(n / 8)));
  const f = Math.min(round(0.003 * fs), Math.floor(n / 4));
  const channels: Float32Array[] = [];
  for (let c = 0; c < buffer.numberOfChannels; c++) {
    const src = buffer.getChannelData(c);
    const at = (i: number) => (i < total ? src[i] : 0);
    const cut = new Float32Array(n);
    cut.set(src.subarray(Math.min(o, total), Math.min(o + n, total)));
    if (x > 0) {
      for (let i = 0; i < x; i++) {
        const p = ((i + 1) / (x + 1)) * (Math.PI / 2);
        cut[n - x + i] = at(o + n - x + i) * Math.cos(p) + at(o - x + i) * Math.sin(p);
      }
    } else {
      for (let i = 0; i < f; i++) {
        const g = i / f;
        cut[i] *= g;
        cut[n - 1 - i] *= g;
      }
    }
    channels.push(cut);
  }
  const made = makePcmBuffer(channels, fs);
  if (made) return made;
  // The source buffer was accepted by the browser, so only a rate it would refuse (a
  // plain record from a tool) lands here; hand back a plain record of the same shape.
  return {
    sampleRate: fs,
    length: n,
    duration: n / fs,
    numberOfChannels: channels.length,
    getChannelData: (c: number) => channels[c],
  };
}
