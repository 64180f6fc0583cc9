// A pad play: which sample of the kit sounds and how loud, the ping the pad meters decay
// from, the pad that lights for a moment, and each pad's sample peak that scales its meter.
import type { AudioBufferLike, VoiceId } from '../engine/types';
import { LANE_ORDER } from '../engine/voices';
import { kitSample } from '../kit/builtInKits';
import { padGain, type PadLevels } from '../kit/padLevels';
import type { KitBuffers } from '../kit/resolveKit';
import { peakOf, toBuffer } from './buffers';
import { addPadPing, type PadPing } from './padPings';

/** A pad gain this close to 1 plays the sample as it is. */
export const PAD_UNSCALED_WITHIN = 0.12;
export const LIT_PAD_MS = 140;
export const PING_KEEP_MS = 3000;

const finite = (x: number, fallback: number) => (Number.isFinite(x) ? x : fallback);

/** 0.9 x (velocity / 127)^1.5, the velocity held to 1..127 (100 when it is no number). */
export function padAmp(velocity: number): number {
  const v = Math.min(127, Math.max(1, finite(velocity, 100)));
  return 0.9 * Math.pow(v / 127, 1.5);
}

/** A copy of the buffer with every channel multiplied by `g`. */
export function scaledCopy(buffer: AudioBufferLike, g: number): AudioBufferLike {
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c).map((v) => v * g));
  return toBuffer(channels, buffer.sampleRate);
}

export interface PadShot {
  /** The kit's buffer for the voice or its fallback voice. */
  sample: AudioBufferLike;
  /** What the sample is played at: 1 for the sample as it is, else the velocity's and the pad level's share. */
  gain: number;
  amp: number;
}

/** What a pad play multiplies its sample by: the velocity's and the pad level's share, or 1 when that is close to it. */
export function shotGain(levels: PadLevels, voice: VoiceId, velocity: number): number {
  const g = padAmp(velocity) * padGain(levels, voice);
  return Math.abs(g - 1) > PAD_UNSCALED_WITHIN ? g : 1;
}

/** Which sample a pad play sounds and at what gain, at the pad levels of this moment; null for a pad with no sample. */
export function padShot(kit: KitBuffers, levels: PadLevels, voice: VoiceId, velocity: number): PadShot | null {
  const sample = kitSample(kit, voice);
  if (!sample) return null;
  return { sample, gain: shotGain(levels, voice, velocity), amp: padAmp(velocity) };
}

export interface PadSound {
  /** The kit's buffer for the voice or its fallback voice. */
  sample: AudioBufferLike;
  /** What plays: the sample itself, or a copy scaled by the velocity and the pad's level. */
  sound: AudioBufferLike;
  amp: number;
}

/** What a pad play sounds through the kit at the pad levels of this moment; null for a pad with no sample. */
export function padSound(kit: KitBuffers, levels: PadLevels, voice: VoiceId, velocity: number): PadSound | null {
  const shot = padShot(kit, levels, voice, velocity);
  if (!shot) return null;
  return { sample: shot.sample, sound: shot.gain === 1 ? shot.sample : scaledCopy(shot.sample, shot.gain), amp: shot.amp };
}

/** For each voice the kit can sound (itself or through its fallback voice), its sample's largest absolute value. */
export function samplePeaks(kit: KitBuffers): Partial<Record<VoiceId, number>> {
  const peaks: Partial<Record<VoiceId, number>> = {};
  const seen = new Map<AudioBufferLike, number>();
  for (const voice of LANE_ORDER) {
    const sample = kitSample(kit, voice);
    if (!sample) continue;
    let peak = seen.get(sample);
    if (peak === undefined) {
      peak = peakOf(Array.from({ length: sample.numberOfChannels }, (_, c) => sample.getChannelData(c)));
      seen.set(sample, peak);
    }
    peaks[voice] = peak;
  }
  return peaks;
}

export interface PadLightsDeps {
  setTimeout(fn: () => void, ms: number): unknown;
  /** The page clock in milliseconds. */
  now(): number;
}

export interface PadLights {
  /** The shared list the pad meters read; old pings leave it in place, so readers keep their reference. */
  readonly pings: PadPing[];
  ping(voice: VoiceId, amp: number): void;
  /** Lights the pad for a moment; it goes dark only if no other pad lit since. */
  light(voice: VoiceId): void;
  lit(): VoiceId | null;
}

/** `changed` hears the lit pad change. */
export function createPadLights(deps: PadLightsDeps, changed: () => void): PadLights {
  const pings: PadPing[] = [];
  let lit: VoiceId | null = null;
  let count = 0;
  return {
    pings,
    ping(voice, amp) {
      const now = deps.now();
      while (pings.length > 0 && now - pings[0].at > PING_KEEP_MS) pings.shift();
      addPadPing(pings, { band: voice, amp, at: now });
    },
    light(voice) {
      const n = ++count;
      lit = voice;
      changed();
      deps.setTimeout(() => {
        if (n !== count) return;
        lit = null;
        changed();
      }, LIT_PAD_MS);
    },
    lit: () => lit,
  };
}
