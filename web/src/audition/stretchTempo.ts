// A plain tempo change through the SoundTouch script port, for audio without transients.
import { SimpleFilter, SoundTouch, type SoundTouchSource } from 'soundtouchjs';
import type { AudioBufferLike } from '../engine/types';
import { roundHalfUp, toBuffer } from './buffers';

const PULL_FRAMES = 8192;

/** Interleaved frames of a buffer's first two channels (a mono buffer twice). */
function sourceOf(buffer: AudioBufferLike): SoundTouchSource {
  const left = buffer.getChannelData(0);
  const right = buffer.numberOfChannels > 1 ? buffer.getChannelData(1) : left;
  const n = buffer.length;
  return {
    extract(target, numFrames, position) {
      const count = Math.max(0, Math.min(numFrames, n - position));
      for (let i = 0; i < count; i++) {
        target[2 * i] = left[position + i];
        target[2 * i + 1] = right[position + i];
      }
      return count;
    },
  };
}

/**
 * Stereo, exactly max(1, round(N / factor)) frames at the input's rate: the library's output
 * from the start, cut at that length; what it does not deliver stays silent. The library
 * assumes 44.1 kHz for its window sizes whatever the rate. A factor that is not a positive
 * number is taken as 1.
 */
export function stretchTempo(buffer: AudioBufferLike, factor: number): AudioBufferLike {
  const f = factor > 0 && Number.isFinite(factor) ? factor : 1;
  const total = Math.max(1, roundHalfUp(buffer.length / f));
  const out = [new Float32Array(total), new Float32Array(total)];
  if (buffer.length > 0 && buffer.numberOfChannels > 0) {
    const touch = new SoundTouch();
    touch.tempo = f;
    const filter = new SimpleFilter(sourceOf(buffer), touch);
    const block = new Float32Array(PULL_FRAMES * 2);
    let written = 0;
    while (written < total) {
      const got = filter.extract(block, PULL_FRAMES);
      if (got <= 0) break;
      const take = Math.min(got, total - written);
      for (let i = 0; i < take; i++) {
        out[0][written + i] = block[2 * i];
        out[1][written + i] = block[2 * i + 1];
      }
      written += take;
    }
  }
  return toBuffer(out, buffer.sampleRate);
}
