// A plain tempo change through the SoundTouch script port, for audio without transients.
import { SimpleFilter, SoundTouch, type SoundTouchSource } from 'soundtouchjs';
import type { AudioBufferLike } from '../engine/types';
import { roundHalfUp, toBuffer } from './buffers';

const PULL_FRAMES = 8192;
/** Frames of the loop's end played ahead of its start; their stretch is dropped. */
const LEAD_IN_SECONDS = 0.25;

/**
 * Interleaved frames of a buffer's first two channels (a mono buffer twice), read as a loop
 * that begins `leadIn` frames before the buffer's start and goes on past its end. The audition
 * plays the stretch round and round: the library begins (fading in from nothing) on the loop's
 * end, what it holds back at the end is filled with the loop's start, and the end flows into it.
 */
function loopSourceOf(buffer: AudioBufferLike, leadIn: number): SoundTouchSource {
  const left = buffer.getChannelData(0);
  const right = buffer.numberOfChannels > 1 ? buffer.getChannelData(1) : left;
  const n = buffer.length;
  const start = (n - (leadIn % n)) % n;
  return {
    extract(target, numFrames, position) {
      for (let i = 0, at = (position + start) % n; i < numFrames; i++, at = at + 1 === n ? 0 : at + 1) {
        target[2 * i] = left[at];
        target[2 * i + 1] = right[at];
      }
      return numFrames;
    },
  };
}

/**
 * Stereo, exactly max(1, round(N / factor)) frames at the input's rate: the library's output
 * from the loop's start on, cut at that length; the loop's end leads in and its start is fed
 * again after its end until the output is full, so it never starts or ends in silence. The library assumes 44.1 kHz for its window
 * sizes whatever the rate. A factor that is not a positive number is taken as 1.
 */
export function stretchTempo(buffer: AudioBufferLike, factor: number): AudioBufferLike {
  const f = factor > 0 && Number.isFinite(factor) ? factor : 1;
  const total = Math.max(1, roundHalfUp(buffer.length / f));
  const out = [new Float32Array(total), new Float32Array(total)];
  if (buffer.length > 0 && buffer.numberOfChannels > 0) {
    const touch = new SoundTouch();
    touch.tempo = f;
    const leadIn = Math.round(LEAD_IN_SECONDS * buffer.sampleRate);
    const filter = new SimpleFilter(loopSourceOf(buffer, leadIn), touch);
    const block = new Float32Array(PULL_FRAMES * 2);
    // The lead-in's own stretch, then the loop's.
    let skip = roundHalfUp(leadIn / f);
    let written = 0;
    while (written < total) {
      const got = filter.extract(block, PULL_FRAMES);
      if (got <= 0) break;
      const from = Math.min(got, skip);
      skip -= from;
      const take = Math.min(got - from, total - written);
      for (let i = 0; i < take; i++) {
        out[0][written + i] = block[2 * (from + i)];
        out[1][written + i] = block[2 * (from + i) + 1];
      }
      written += take;
    }
  }
  return toBuffer(out, buffer.sampleRate);
}
