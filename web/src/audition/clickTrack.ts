// The metronome: a click track for the audition's click, the count-in and the native count-in shot.
import type { AudioBufferLike } from '../engine/types';
import { FALLBACK_RATE, roundHalfUp, toBuffer } from './buffers';

/** Beats shorter than this (above 1200 BPM) are played at this length. */
const MIN_BEAT_SEC = 0.05;
const CLICK_SEC = 0.03;
const DECAY_PER_SEC = 160;
const ACCENT = { freq: 2400, amp: 0.5 };
const BEAT = { freq: 1800, amp: 0.3 };

/**
 * A mono buffer of durationSec with a click on every beat from phaseSec on (and before it,
 * back to the start); every fourth beat counted from the phase is accented. Input that is not
 * a finite number gives silence: the beat loop must never run without an end.
 */
export function makeClickTrack(sampleRate: number, durationSec: number, beatSec: number, phaseSec: number): AudioBufferLike {
  const rate = sampleRate > 0 && Number.isFinite(sampleRate) ? sampleRate : FALLBACK_RATE;
  const length = Number.isFinite(durationSec) ? Math.max(1, roundHalfUp(durationSec * rate)) : 1;
  const data = new Float32Array(length);
  if (rate !== sampleRate || !Number.isFinite(durationSec) || !Number.isFinite(beatSec) || !Number.isFinite(phaseSec)) {
    return toBuffer([data], rate);
  }
  const beat = Math.max(MIN_BEAT_SEC, beatSec);
  const clickLen = roundHalfUp(CLICK_SEC * rate);
  const first = Math.ceil((-phaseSec - 0.000001) / beat);
  // A phase so large that beat numbers stop being exact integers would never advance.
  if (!Number.isSafeInteger(first)) return toBuffer([data], rate);
  const most = Math.max(0, durationSec) / beat + 2;
  for (let a = first, i = 0; i <= most; a++, i++) {
    const c = phaseSec + a * beat;
    if (c >= durationSec) break;
    if (c < -0.001) continue;
    const { freq, amp } = ((a % 4) + 4) % 4 === 0 ? ACCENT : BEAT;
    const s = roundHalfUp(c * rate);
    const n = Math.min(clickLen, length - s);
    for (let x = Math.max(0, -s); x < n; x++) {
      const t = x / rate;
      data[s + x] += amp * Math.sin(2 * Math.PI * freq * t) * Math.exp(-DECAY_PER_SEC * t);
    }
  }
  return toBuffer([data], rate);
}
