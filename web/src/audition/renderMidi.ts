// The MIDI layer of the audition: the analysis played through the kit into a stereo buffer as
// long as the (possibly stretched) loop it plays against.
import type { AudioBufferLike, Onset, VoiceId } from '../engine/types';
import { kitSample } from '../kit/builtInKits';
import { padGain, type PadLevels } from '../kit/padLevels';
import type { KitBuffers } from '../kit/resolveKit';
import { limitPeak, roundHalfUp, toBuffer } from './buffers';

type MidiOnset = Pick<Onset, 'time' | 'velocity' | 'band' | 'voices' | 'vels'>;

/** An open hat is cut by a closed or open hat that comes later than this. */
const CHOKE_AFTER_SEC = 0.02;
const CHOKE_FADE_SEC = 0.03;
const HIT_GAIN = 0.9;
const LIMIT = 0.98;

const voicesOf = (o: MidiOnset): readonly VoiceId[] => (o.voices && o.voices.length > 0 ? o.voices : [o.band]);

/** Velocity held to MIDI's 1..127; null for a value that is not a number. */
function velocityOf(o: MidiOnset, v: VoiceId): number | null {
  const raw = o.vels?.[v] ?? o.velocity;
  if (typeof raw !== 'number' || !Number.isFinite(raw)) return null;
  return Math.min(127, Math.max(1, raw));
}

/**
 * Every hit of every voice, at its time scaled by `timeScale`, from the kit's sample for the
 * voice (or its fallback voice), at 0.9 x (velocity / 127)^1.5 x the pad's gain. Open hats are
 * choked by the next hat. Tails end at the buffer's end; nothing wraps round.
 */
export function renderMidi(
  analysis: { onsets: readonly MidiOnset[] },
  template: AudioBufferLike,
  kit: KitBuffers,
  padLevels: PadLevels = {},
  timeScale = 1,
): AudioBufferLike {
  const r = template.sampleRate;
  const len = Math.max(0, template.length | 0);
  const out = new Float32Array(len);
  if (!(timeScale > 0) || !Number.isFinite(timeScale) || len === 0) return toBuffer([out, out.slice()], r);

  const hatTimes = analysis.onsets
    .filter((o) => Number.isFinite(o.time) && voicesOf(o).some((v) => v === 'high' || v === 'open'))
    .map((o) => o.time)
    .sort((a, b) => a - b);
  const fade = roundHalfUp(CHOKE_FADE_SEC * r);

  for (const o of analysis.onsets) {
    if (!Number.isFinite(o.time)) continue;
    for (const v of voicesOf(o)) {
      const sample = kitSample(kit, v);
      if (!sample) continue;
      const vel = velocityOf(o, v);
      if (vel === null) continue;
      const gain = HIT_GAIN * Math.pow(vel / 127, 1.5) * padGain(padLevels, v);
      if (gain === 0) continue;
      const s = roundHalfUp(o.time * timeScale * r);
      if (s >= len) continue;
      let choke = Infinity;
      if (v === 'open') {
        const t = hatTimes.find((h) => h > o.time + CHOKE_AFTER_SEC);
        if (t !== undefined) choke = roundHalfUp(t * timeScale * r) - s;
      }
      const src = sample.getChannelData(0);
      const n = Math.min(src.length, len - s, choke + fade);
      for (let k = Math.max(0, -s); k < n; k++) {
        const env = k <= choke ? 1 : 1 - (k - choke) / fade;
        out[s + k] += src[k] * gain * env;
      }
    }
  }
  limitPeak([out], LIMIT);
  return toBuffer([out, out.slice()], r);
}
