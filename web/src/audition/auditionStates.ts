// The audition's states and what moves it between them, as one table: what happens when the
// kit changes while the host's bar is awaited is a row here, not a search through callbacks.
// The engine feeds every event through `transition` and carries out the effects in order.

export type Phase =
  /** Nothing plays or starts. */
  | 'idle'
  /** A start makes what it will play (stretch, kit, render, mix-down); nothing sounds yet. */
  | 'preparing'
  /** The plug-in holds the loop, armed for the host's next bar; the position holds at the start. */
  | 'waiting'
  /** The loop plays (a count-in included); the position runs. */
  | 'playing';

export type AuditionEvent =
  /** The play button or Space: starts the mode, or stops what prepares, waits or plays. */
  | 'press'
  /** A mode button while another mode prepares, waits or plays: that mode starts instead. */
  | 'switchMode'
  /** The audition tempo or the start marker changed while it runs: made again, from where it was or from the marker. */
  | 'restart'
  /** A stop that is no press of the play button (the engine's own stop, a failed start of the page's sources). */
  | 'stop'
  /** The loop was replaced or went away. */
  | 'newLoop'
  /** The start has made its layers; the plug-in or the page plays them now, or after the count-in. */
  | 'madeAtOnce'
  /** The start has made its layers and the host plays: the loop starts on the host's next bar. */
  | 'madeForBar'
  /** The start could not make its layers (stretch or kit failed, nothing to play). */
  | 'failed'
  /** The host's bar line started the armed loop. */
  | 'hostBar'
  /** Something the audition sounds changed: the kit, its pads, A/B, a pad or mixer level, the click, the groove. */
  | 'change'
  /** The page has just loaded and the plug-in already plays an audition no page owns. */
  | 'foundHostPlaying';

export type Effect =
  /** Begin making the layers; ends in `madeAtOnce`, `madeForBar` or `failed`. */
  | 'prepare'
  /** The start under way ends silently at its next wait. */
  | 'cancel'
  /** Hand the loop to the plug-in and arm it for the host's bar. */
  | 'arm'
  /** Start the page's sources, and the plug-in's loop at once or after the count-in. */
  | 'play'
  /** Start the page's sources at the position the plug-in reports. */
  | 'playFromHost'
  /** Stop the page's sources and the plug-in, keeping the position. */
  | 'silence'
  /** The one live-update path: a new loop where the audition stands, no stop, no arm. */
  | 'liveUpdate'
  /** What changed while the layers were made follows through the live path, if anything did. */
  | 'catchUp'
  /** Stop an audition the plug-in plays for a page that is gone. */
  | 'stopHost'
  /** Position and start marker back to the loop's start. */
  | 'resetPosition'
  /** While idle, make what Play would send, so that a press only starts it. */
  | 'prepareAhead';

export interface Step {
  to: Phase;
  effects: readonly Effect[];
}

const go = (to: Phase, ...effects: Effect[]): Step => ({ to, effects });

/**
 * Every move the audition makes. An event a state does not list changes nothing there: a bar
 * line or a finished preparation that arrives after a stop, a change while idle that nothing
 * could sound.
 */
export const TRANSITIONS: Readonly<Record<Phase, Readonly<Partial<Record<AuditionEvent, Step>>>>> = {
  idle: {
    press: go('preparing', 'prepare'),
    change: go('idle', 'prepareAhead'),
    newLoop: go('idle', 'resetPosition', 'prepareAhead'),
    // A page loaded again cannot know where in its loop the plug-in plays, so it stops it: one
    // press then starts what the page shows, rather than a second audition over the first.
    foundHostPlaying: go('idle', 'stopHost'),
  },
  preparing: {
    press: go('idle', 'cancel', 'prepareAhead'),
    switchMode: go('preparing', 'cancel', 'prepare'),
    restart: go('preparing', 'cancel', 'prepare'),
    stop: go('idle', 'cancel', 'prepareAhead'),
    newLoop: go('idle', 'cancel', 'resetPosition', 'prepareAhead'),
    madeAtOnce: go('playing', 'play', 'catchUp'),
    madeForBar: go('waiting', 'arm', 'catchUp'),
    failed: go('idle'),
  },
  waiting: {
    press: go('idle', 'silence', 'prepareAhead'),
    switchMode: go('preparing', 'silence', 'prepare'),
    restart: go('preparing', 'silence', 'prepare'),
    stop: go('idle', 'silence', 'prepareAhead'),
    newLoop: go('idle', 'silence', 'resetPosition', 'prepareAhead'),
    hostBar: go('playing', 'playFromHost'),
    // The plug-in swaps the loop it holds; the arm stands.
    change: go('waiting', 'liveUpdate'),
  },
  playing: {
    press: go('idle', 'silence', 'prepareAhead'),
    switchMode: go('preparing', 'silence', 'prepare'),
    restart: go('preparing', 'silence', 'prepare'),
    stop: go('idle', 'silence', 'prepareAhead'),
    newLoop: go('idle', 'silence', 'resetPosition', 'prepareAhead'),
    change: go('playing', 'liveUpdate'),
  },
};

/** Where an event leads from a state, with what to do; null when the state ignores it. */
export function transition(from: Phase, event: AuditionEvent): Step | null {
  return TRANSITIONS[from][event] ?? null;
}
