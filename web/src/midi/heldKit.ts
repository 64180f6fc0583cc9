// Which pads the plug-in holds, as the page last handed its kit over: a pad it holds sounds
// by its note alone, with no sample crossing the bridge.
import type { VoiceId } from '../engine/types';
import type { PadLevels } from '../kit/padLevels';

/** A pad the plug-in holds: its note, and the factor its sample was multiplied by on the way up. */
export interface HeldPad {
  note: number;
  gain: number;
}

export interface HeldKit {
  /** An upload of the kit known by `kitKey`, at these levels, begins: the plug-in's kit is emptied. */
  clear(kitKey: unknown, levels: PadLevels): void;
  /** The voice's sample reached the plug-in on this note, multiplied by `gain`. */
  hold(voice: VoiceId, note: number, gain: number): void;
  /**
   * The pad the plug-in holds for the voice as this kit at these levels sounds it; null when
   * the kit or the levels are not the uploaded ones, or the voice did not go up.
   */
  padOf(voice: VoiceId, kitKey: unknown, levels: PadLevels): HeldPad | null;
}

export function createHeldKit(): HeldKit {
  // Kit and levels are compared by identity: the workspace makes a new object for every change.
  let kitKey: unknown = undefined;
  let levels: PadLevels | null = null;
  const pads = new Map<VoiceId, HeldPad>();
  return {
    clear(key, padLevels) {
      kitKey = key;
      levels = padLevels;
      pads.clear();
    },
    hold(voice, note, gain) {
      pads.set(voice, { note, gain });
    },
    padOf(voice, key, padLevels) {
      if (levels === null || key !== kitKey || padLevels !== levels) return null;
      return pads.get(voice) ?? null;
    },
  };
}
