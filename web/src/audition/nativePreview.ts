// The plug-in's side of the audition: the loop it holds, the WAV text of what it is sent,
// and how a start reaches it (at once, after a bar of clicks, or on the host's next bar).
import type { AudioBufferLike } from '../engine/types';
import type { LarderPreview } from '../shell/desktopShim';
import { roundHalfUp } from './buffers';
import { makeClickTrack } from './clickTrack';
import { COUNT_IN_BEATS } from './transport';

/** The native count-in runs this much past its four beats, so its last click is not cut. */
const NATIVE_COUNT_IN_TAIL_SEC = 0.05;

export interface NativeLoop {
  /** Posts a loop; every post of `previewBuffer` goes through here, so the held loop is known. */
  send(preview: LarderPreview, base64: string, loopEndSec: number): void;
  /** Whether the plug-in already holds this loop, posted to this same preview. */
  holds(preview: LarderPreview, base64: string, loopEndSec: number): boolean;
}

export function createNativeLoop(): NativeLoop {
  let held: { preview: LarderPreview; base64: string; loopEndSec: number } | null = null;
  return {
    send(preview, base64, loopEndSec) {
      // Should the post throw, the plug-in's loop is unknown rather than the old one.
      held = null;
      preview.buffer({ base64, loopEndSec });
      held = { preview, base64, loopEndSec };
    },
    holds: (preview, base64, loopEndSec) => held !== null && held.preview === preview && held.loopEndSec === loopEndSec && held.base64 === base64,
  };
}

/** The WAV text of a buffer, made once per buffer: a pad's unscaled sample goes out many times. */
export function cachedEncoder(encode: (buffer: AudioBufferLike) => string): (buffer: AudioBufferLike) => string {
  const encoded = new WeakMap<AudioBufferLike, string>();
  return (buffer) => {
    let text = encoded.get(buffer);
    if (text === undefined) {
      text = encode(buffer);
      encoded.set(buffer, text);
    }
    return text;
  };
}

/** The gains of one sample whose text is kept: the few velocities a player keeps coming back to. */
export const SHOT_GAINS_KEPT = 4;

/**
 * The WAV text of a pad's sample played at a gain (the sample itself at 1, else a copy scaled by
 * it), made once per sample and gain: a key pressed again sends the text it sent before.
 */
export function cachedShotEncoder(
  encode: (buffer: AudioBufferLike) => string,
  scaled: (buffer: AudioBufferLike, gain: number) => AudioBufferLike,
): (sample: AudioBufferLike, gain: number) => string {
  const whole = cachedEncoder(encode);
  const texts = new WeakMap<AudioBufferLike, Map<number, string>>();
  return (sample, gain) => {
    if (gain === 1) return whole(sample);
    let byGain = texts.get(sample);
    if (byGain === undefined) {
      byGain = new Map();
      texts.set(sample, byGain);
    }
    let text = byGain.get(gain);
    if (text === undefined) {
      text = encode(scaled(sample, gain));
      if (byGain.size >= SHOT_GAINS_KEPT) byGain.delete(byGain.keys().next().value as number);
    } else {
      // The gain used last stays longest.
      byGain.delete(gain);
    }
    byGain.set(gain, text);
    return text;
  };
}

export interface CountInDeps {
  encode(buffer: AudioBufferLike): string;
  setTimeout(fn: () => void, ms: number): unknown;
}

/**
 * A bar of clicks as a one-shot at the loop's rate, then the loop played from `offsetSec` once
 * the four beats are over. `play` is asked for the preview again when the time comes and
 * may decline; the timer's handle is given back for cancelling.
 */
export function nativeCountIn(preview: LarderPreview, sampleRate: number, beat: number, deps: CountInDeps, play: () => void): unknown {
  const bar = makeClickTrack(sampleRate, COUNT_IN_BEATS * beat + NATIVE_COUNT_IN_TAIL_SEC, beat, 0);
  preview.shot({ base64: deps.encode(bar), fromSec: 0 });
  return deps.setTimeout(play, roundHalfUp(COUNT_IN_BEATS * beat * 1000));
}
