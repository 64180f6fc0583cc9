// The two ways the screen sounds a pad. Which one a control calls decides whether a note
// played while Rec is armed goes into the groove, so each control is handed the one it means.
import type { VoiceId } from '../../engine/types';
import type { AuditionEngine } from '../../audition/engine';

/** Sounds a pad at a velocity. */
export type PlayPad = (voice: VoiceId, velocity: number) => void;

export interface PadPlayers {
  /** The keys and the kit tiles: recorded while Rec is armed and an audition plays. */
  play: PlayPad;
  /** A note grabbed in the MIDI Out editor, a pad tried in the KIT EDITOR: never recorded. */
  audition: PlayPad;
}

export function padPlayers(engine: Pick<AuditionEngine, 'playPad'>): PadPlayers {
  return {
    play: (voice, velocity) => void engine.playPad(voice, velocity, true),
    audition: (voice, velocity) => void engine.playPad(voice, velocity, false),
  };
}
