// What the native side is given of the kit so that it can voice MIDI notes itself.
import type { VoiceId } from '../engine/types';
import { LANE_ORDER } from '../engine/voices';
import { kitSample } from '../kit/builtInKits';
import { padGain, type PadLevels } from '../kit/padLevels';
import type { LarderKit } from '../shell/desktopShim';
import type { HeldKit } from './heldKit';

/** A level this close to unity is sent as the sample itself, saving a copy per upload. */
export const UPLOAD_UNSCALED_WITHIN = 0.01;

/** The hat voices choke one another on the native side. */
const HAT_CHOKE: readonly VoiceId[] = ['high', 'open', 'pedal'];

export interface UploadEntry<B> {
  note: number;
  voice: VoiceId;
  sample: B;
  /** 1 for the sample as it stands, else the factor every channel is multiplied by. */
  gain: number;
  group: 0 | 1;
}

/**
 * One entry per note, walking the voices in lane order: a voice with no sound, no note, a
 * note an earlier voice took, or a silent pad is left out (the native side keeps that note
 * silent, as the page's note map would answer the earlier voice anyway).
 */
export function kitUploadPlan<B>(kit: Readonly<Partial<Record<VoiceId, B>>>, notes: Readonly<Partial<Record<VoiceId, number>>>, levels: PadLevels): UploadEntry<B>[] {
  const sent = new Set<number>();
  const plan: UploadEntry<B>[] = [];
  for (const voice of LANE_ORDER) {
    const sample = kitSample(kit, voice);
    const note = notes[voice];
    if (sample === undefined || note === undefined || sent.has(note)) continue;
    const g = padGain(levels, voice);
    if (!(g > 0)) continue;
    sent.add(note);
    plan.push({ note, voice, sample, gain: Math.abs(g - 1) > UPLOAD_UNSCALED_WITHIN ? g : 1, group: HAT_CHOKE.includes(voice) ? 1 : 0 });
  }
  return plan;
}

/**
 * Hands a plan to the native side: its kit emptied, then one `kitSample` per entry, `wav` giving
 * each entry's file as text. An entry whose file cannot be written leaves its note silent there.
 * `held` learns what went up, for the kit known by `kitKey` at these levels.
 */
export function sendKitUpload<B>(
  native: Pick<LarderKit, 'clear' | 'sample'>,
  plan: readonly UploadEntry<B>[],
  wav: (entry: UploadEntry<B>) => string,
  held: Pick<HeldKit, 'clear' | 'hold'> | undefined,
  kit: { key: unknown; padLevels: PadLevels },
): void {
  held?.clear(kit.key, kit.padLevels);
  native.clear();
  for (const e of plan) {
    try {
      native.sample({ note: e.note, base64: wav(e), group: e.group });
      held?.hold(e.voice, e.note, e.gain);
    } catch {
      // left silent on the native side, and not held
    }
  }
}
