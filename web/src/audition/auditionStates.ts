// The audition's states and what moves it between them, as one table: what happens when the
// kit changes while the host's bar is awaited, or a song section is listened to while the
// groove plays, is a row here, not a search through callbacks. Every state decides every
// event, if only to say that it changes nothing there. The engine feeds every event through
// `transition` and carries out the effects in order.

export type Phase =
  /** Nothing plays or starts. */
  | 'idle'
  /**
   * A start makes what it will play (stretch, kit, render, mix-down). What played before it (a
   * mode switched, a marker set, a tempo changed while the groove played) goes on meanwhile.
   */
  | 'preparing'
  /**
   * The plug-in holds the loop, armed for the host's next bar; the position holds at the start,
   * or runs on with an audition that goes on sounding until the bar.
   */
  | 'waiting'
  /** The loop plays (a count-in included); the position runs. */
  | 'playing'
  /** A section of the song plays as a one-shot; no audition runs beside it. */
  | 'listening';

export type AuditionEvent =
  /** The play button or Space: starts the mode from idle; stops whatever prepares, waits, plays or is listened to. */
  | 'press'
  /** A mode button while another mode prepares, waits or plays: that mode starts instead. */
  | 'switchMode'
  /** The start marker was set. */
  | 'marker'
  /** The audition tempo moved. */
  | 'tempo'
  /** The audition tempo has held since it moved: what plays goes on at it. */
  | 'retime'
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
  | 'foundHostPlaying'
  /** A song section's listen button, other than the section heard. */
  | 'listen'
  /** The listen button of the section heard. */
  | 'unlisten'
  /** The section's cut has played to its end. */
  | 'sectionEnded'
  /** The song the section comes from is no longer what is shown (another source, or none). */
  | 'sectionGone';

export type Effect =
  /** Begin making the layers; ends in `madeAtOnce`, `madeForBar` or `failed`. */
  | 'prepare'
  /** The start under way ends silently at its next wait. */
  | 'cancel'
  /**
   * What sounds goes on until the start being made takes its place, in the plug-in and on the
   * page; a start that does not sound yet (it waits for the bar, or counts in) is dropped.
   */
  | 'keepSounding'
  /** Hand the loop to the plug-in and arm it for the host's bar. */
  | 'arm'
  /** Start the page's sources, and the plug-in's loop at once or after the count-in, in place of what sounded. */
  | 'play'
  /** Start the page's sources at the position the plug-in reports, in place of what sounded. */
  | 'playFromHost'
  /** Stop everything the audition sounds (fading) and the plug-in, keeping the position. */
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
  | 'prepareAhead'
  /** The start marker, and the position a stopped audition holds, move to where it was set. */
  | 'setMarker'
  /** The next start plays at the new audition tempo. */
  | 'setRate'
  /** The audition follows the new tempo once it has held a moment (`retime`). */
  | 'retimeSoon'
  /** Play the section (a one-shot of the plug-in's, or the page's own straight to the speakers). */
  | 'listen'
  /** Stop the section heard, fading. */
  | 'endSection'
  /** The section's cut has played: its key goes, nothing is left to stop. */
  | 'forgetSection';

export interface Step {
  to: Phase;
  effects: readonly Effect[];
}

const go = (to: Phase, ...effects: Effect[]): Step => ({ to, effects });
/** The state changes nothing for the event; each use says why. */
const ignore = null;

/** Every state's answer to every event: a step, or `ignore` with the reason beside it. */
export const TRANSITIONS: Readonly<Record<Phase, Readonly<Record<AuditionEvent, Step | null>>>> = {
  idle: {
    press: go('preparing', 'prepare'),
    // Nothing runs to switch: a mode button only chooses what the next press starts.
    switchMode: ignore,
    marker: go('idle', 'setMarker'),
    tempo: go('idle', 'setRate', 'prepareAhead'),
    // A tempo that held after the audition stopped.
    retime: go('idle', 'setRate'),
    stop: ignore,
    newLoop: go('idle', 'resetPosition', 'prepareAhead'),
    // A start that was cancelled finished making its layers, or failed, after all.
    madeAtOnce: ignore,
    madeForBar: ignore,
    failed: ignore,
    // The bar of an arm that a stop cancelled.
    hostBar: ignore,
    change: go('idle', 'prepareAhead'),
    // A page loaded again cannot know where in its loop the plug-in plays, so it stops it: one
    // press then starts what the page shows, rather than a second audition over the first.
    foundHostPlaying: go('idle', 'stopHost'),
    listen: go('listening', 'listen'),
    // No section is heard.
    unlisten: ignore,
    sectionEnded: ignore,
    sectionGone: ignore,
  },
  preparing: {
    // What sounded before this start stops with it: one press stops everything.
    press: go('idle', 'cancel', 'silence', 'prepareAhead'),
    switchMode: go('preparing', 'cancel', 'prepare'),
    // The start under way begins at the new marker if it begins at the marker.
    marker: go('preparing', 'setMarker'),
    tempo: go('preparing', 'retimeSoon'),
    retime: go('preparing', 'cancel', 'prepare'),
    stop: go('idle', 'cancel', 'silence', 'prepareAhead'),
    newLoop: go('idle', 'cancel', 'silence', 'resetPosition', 'prepareAhead'),
    madeAtOnce: go('playing', 'play', 'catchUp'),
    madeForBar: go('waiting', 'arm', 'catchUp'),
    // No audition, also none of what sounded before the start: page and plug-in agree on silence.
    failed: go('idle', 'silence', 'prepareAhead'),
    // No arm stands for this start yet.
    hostBar: ignore,
    // The start catches up once its layers are made.
    change: ignore,
    // This page runs an audition of its own.
    foundHostPlaying: ignore,
    listen: go('listening', 'cancel', 'silence', 'listen'),
    // No section is heard while an audition runs.
    unlisten: ignore,
    sectionEnded: ignore,
    sectionGone: ignore,
  },
  waiting: {
    press: go('idle', 'silence', 'prepareAhead'),
    switchMode: go('preparing', 'keepSounding', 'prepare'),
    marker: go('preparing', 'keepSounding', 'setMarker', 'prepare'),
    tempo: go('waiting', 'retimeSoon'),
    retime: go('preparing', 'keepSounding', 'prepare'),
    stop: go('idle', 'silence', 'prepareAhead'),
    newLoop: go('idle', 'silence', 'resetPosition', 'prepareAhead'),
    // Made for a start this one replaced.
    madeAtOnce: ignore,
    madeForBar: ignore,
    failed: ignore,
    hostBar: go('playing', 'playFromHost'),
    // The plug-in swaps the loop it holds; the arm stands.
    change: go('waiting', 'liveUpdate'),
    foundHostPlaying: ignore,
    listen: go('listening', 'silence', 'listen'),
    unlisten: ignore,
    sectionEnded: ignore,
    sectionGone: ignore,
  },
  playing: {
    press: go('idle', 'silence', 'prepareAhead'),
    // The groove plays on until the new mode, the marker or the tempo takes over from it.
    switchMode: go('preparing', 'keepSounding', 'prepare'),
    marker: go('preparing', 'keepSounding', 'setMarker', 'prepare'),
    tempo: go('playing', 'retimeSoon'),
    retime: go('preparing', 'keepSounding', 'prepare'),
    stop: go('idle', 'silence', 'prepareAhead'),
    newLoop: go('idle', 'silence', 'resetPosition', 'prepareAhead'),
    madeAtOnce: ignore,
    madeForBar: ignore,
    failed: ignore,
    // The bar of an arm this audition no longer waits for.
    hostBar: ignore,
    change: go('playing', 'liveUpdate'),
    foundHostPlaying: ignore,
    // A section and the groove never sound together: the groove stops, the section plays.
    listen: go('listening', 'silence', 'listen'),
    unlisten: ignore,
    sectionEnded: ignore,
    sectionGone: ignore,
  },
  listening: {
    // A press stops what is heard, the section too; the next press starts the audition.
    press: go('idle', 'endSection', 'prepareAhead'),
    // No audition runs to switch.
    switchMode: ignore,
    marker: go('listening', 'setMarker'),
    tempo: go('listening', 'setRate'),
    retime: go('listening', 'setRate'),
    stop: go('idle', 'endSection', 'prepareAhead'),
    newLoop: go('idle', 'endSection', 'resetPosition', 'prepareAhead'),
    // Made for a start the section replaced.
    madeAtOnce: ignore,
    madeForBar: ignore,
    failed: ignore,
    hostBar: ignore,
    // The section is the song itself: nothing the audition sounds is in it.
    change: ignore,
    // What the plug-in plays is this page's section.
    foundHostPlaying: ignore,
    listen: go('listening', 'endSection', 'listen'),
    unlisten: go('idle', 'endSection', 'prepareAhead'),
    sectionEnded: go('idle', 'forgetSection', 'prepareAhead'),
    sectionGone: go('idle', 'endSection', 'prepareAhead'),
  },
};

/** Where an event leads from a state, with what to do; null when the state changes nothing for it. */
export function transition(from: Phase, event: AuditionEvent): Step | null {
  return TRANSITIONS[from][event];
}
