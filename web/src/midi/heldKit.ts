// Which pads the plug-in holds, as the page last handed its kit over: a pad it holds sounds
// by its note alone, with no sample crossing the bridge.
import type { VoiceId } from '../engine/types';
import type { PadLevels } from '../kit/padLevels';

export interface HeldKit {
  /** An upload of the kit known by `kitKey`, at these levels, begins: the plug-in's kit is emptied. */
  clear(kitKey: unknown, levels: PadLevels): void;
  /** The voice's sample reached the plug-in on this note. */
  hold(voice: VoiceId, note: number): void;
  /**
   * The note on which the plug-in holds the voice's pad as this kit at these levels sounds it;
   * null when the kit or the levels are not the uploaded ones, or the voice did not go up.
   */
  noteOf(voice: VoiceId, kitKey: unknown, levels: PadLevels): number | null;
}

export function createHeldKit(): HeldKit {
  // Kit and levels are compared by identity: the workspace makes a new object for every change.
  let kitKey: unknown = undefined;
  let levels: PadLevels | null = null;
  const notes = new Map<VoiceId, number>();
  return {
    clear(key, padLevels) {
      kitKey = key;
      levels = padLevels;
      notes.clear();
    },
    hold(voice, note) {
      notes.set(voice, note);
    },
    noteOf(voice, key, padLevels) {
      if (levels === null || key !== kitKey || padLevels !== levels) return null;
      return notes.get(voice) ?? null;
    },
  };
}
