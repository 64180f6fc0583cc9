// One stereo buffer from the audition's layers, for the native preview that plays one buffer.
import type { AudioBufferLike } from '../engine/types';
import type { MixLevels } from '../shell/settings';
import { limitPeak, toBuffer } from './buffers';

export type AuditionMode = 'loop' | 'groove' | 'both';

const LIMIT = 0.98;

/**
 * The first buffer's length and rate, stereo. Buffer 0 takes the loop level unless the mode is
 * "groove"; every other buffer takes the MIDI level; the click's first channel is added to
 * both sides. Everything at the master level, then limited to 0.98.
 */
export function mixDown(
  buffers: readonly AudioBufferLike[],
  mode: AuditionMode,
  click: AudioBufferLike | null,
  levels: MixLevels,
): AudioBufferLike {
  const first = buffers[0];
  const len = first ? first.length : 0;
  const rate = first ? first.sampleRate : click ? click.sampleRate : 44100;
  const out = [new Float32Array(len), new Float32Array(len)];
  buffers.forEach((b, i) => {
    const level = (mode !== 'groove' && i === 0 ? levels.loop : levels.midi) * levels.master;
    const n = Math.min(len, b.length);
    for (let c = 0; c < 2; c++) {
      const src = b.getChannelData(Math.min(c, b.numberOfChannels - 1));
      const dst = out[c];
      for (let k = 0; k < n; k++) dst[k] += src[k] * level;
    }
  });
  if (click) {
    const src = click.getChannelData(0);
    const n = Math.min(len, click.length);
    for (let k = 0; k < n; k++) {
      const v = src[k] * levels.master;
      out[0][k] += v;
      out[1][k] += v;
    }
  }
  limitPeak(out, LIMIT);
  return toBuffer(out, rate);
}
