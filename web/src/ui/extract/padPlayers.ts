// The two ways the screen sounds a pad. Which one a control calls decides whether a note
// played while Rec is armed goes into the groove, so each control is handed the one it means.
// A press carries its own time to where it is written: the handler may run well after it.
import type { VoiceId } from '../../engine/types';
import type { AuditionEngine } from '../../audition/engine';
import { eventTime } from '../../audition/eventTime';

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

/** `now`: the page clock in milliseconds, the clock event times are on. */
export function padPlayers(engine: Pick<AuditionEngine, 'playPad'>, now: () => number = () => performance.now()): PadPlayers {
  return {
    play: (voice, velocity, pressedAt) => void engine.playPad(voice, velocity, true, false, eventTime(pressedAt, now())),
    audition: (voice, velocity) => void engine.playPad(voice, velocity, false),
  };
}
