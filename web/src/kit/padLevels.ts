// Pad levels: voice id -> dB, minus infinity for a silent pad; a voice without an entry is at 0 dB.
import type { VoiceId } from '../engine/types';
import { clampPadDb } from '../shell/settings';

export type PadLevels = Readonly<Record<string, number>>;

export { clampPadDb, PAD_FLOOR_DB, PAD_TOP_DB } from '../shell/settings';

/** 0 when silent, else 10^(dB/20). */
export function padGain(levels: PadLevels, voice: VoiceId): number {
  const db = levels[voice];
  if (typeof db !== 'number' || !Object.prototype.hasOwnProperty.call(levels, voice)) return 1;
  const held = clampPadDb(db);
  return held === -Infinity ? 0 : Math.pow(10, held / 20);
}

/** A copy with the voice's level set; 0 dB or none removes the entry. */
export function setPadLevel(levels: PadLevels, voice: VoiceId, db: number | null): Record<string, number> {
  const out: Record<string, number> = { ...levels };
  const held = db === null ? 0 : clampPadDb(db);
  if (held === 0) delete out[voice];
  else out[voice] = held;
  return out;
}
