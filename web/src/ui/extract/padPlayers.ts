// The two ways the screen sounds a pad. Which one a control calls decides whether a note
// played while Rec is armed goes into the groove, so each control is handed the one it means.
// A press carries its own time to where it is written: the handler may run well after it.
import type { VoiceId } from '../../engine/types';
import type { AuditionEngine, NoteTime } from '../../audition/engine';

/**
 * Sounds a pad at a velocity. `pressedAt`: when the press happened (its event's `timeStamp`, on
 * the page clock in milliseconds); the note is written where the loop stood then.
 */
export type PlayPad = (voice: VoiceId, velocity: number, pressedAt?: number) => void;

export interface PadPlayers {
  /** The keys and the kit tiles: recorded while Rec is armed and an audition plays. */
  play: PlayPad;
  /** A note grabbed in the MIDI Out editor, a pad tried in the KIT EDITOR: never recorded. */
  audition: PlayPad;
}

/** A press whose handler comes this late is taken for a press with no usable time of its own. */
export const PRESS_AGE_MOST_MS = 10_000;

/**
 * When a press happened: its own time when that is one (not ahead of `now`, not absurdly far
 * behind it), else `now`.
 */
export function pressTime(pressedAt: number | undefined, now: number): NoteTime {
  const usable = pressedAt !== undefined && Number.isFinite(pressedAt) && pressedAt > 0 && now - pressedAt <= PRESS_AGE_MOST_MS;
  return { at: usable ? Math.min(pressedAt, now) : now };
}

/** `now`: the page clock in milliseconds, the clock event times are on. */
export function padPlayers(engine: Pick<AuditionEngine, 'playPad'>, now: () => number = () => performance.now()): PadPlayers {
  return {
    play: (voice, velocity, pressedAt) => void engine.playPad(voice, velocity, true, false, pressTime(pressedAt, now())),
    audition: (voice, velocity) => void engine.playPad(voice, velocity, false),
  };
}
