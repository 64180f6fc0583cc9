// A decoded-audio record for Node and tests with the same reading surface as the browser's AudioBuffer.
import type { AudioBufferLike } from './types';

/**
 * Wraps channel arrays as a buffer. The length is the shortest channel's; the arrays are
 * shared, not copied. A sample rate that is not a positive finite number throws, as the
 * browser's constructor does.
 */
export function makeAudioBuffer(channels: readonly Float32Array[], sampleRate: number): AudioBufferLike {
  if (!(sampleRate > 0) || !Number.isFinite(sampleRate)) throw new RangeError(`bad sample rate ${sampleRate}`);
  const data = channels.slice();
  const length = data.length === 0 ? 0 : Math.min(...data.map((c) => c.length));
  return {
    sampleRate,
    length,
    duration: length / sampleRate,
    numberOfChannels: data.length,
    getChannelData(channel: number): Float32Array {
      const d = data[channel];
      if (!d) throw new RangeError(`channel ${channel} out of range`);
      return d.length === length ? d : d.subarray(0, length);
    },
  };
}
