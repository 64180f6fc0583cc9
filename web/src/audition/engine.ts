// The audition: the loop, the groove through the kit, or both, looping at the audition tempo,
// with click and count-in; single pad hits and song sections through the same machinery. The
// page renders every buffer itself. With the native preview the mix goes to the plug-in as one
// WAV file (started at once or on the host's next bar) and the page's own graph, unheard,
// drives the meters and the playhead; without it the page's graph plays to the speakers.
//
// This is the front door. It turns what happens (a press, a new render's inputs, the host's bar,
// a report of the plug-in's position) into the events of the table of transitions
// (auditionStates) and carries out the effects each step names, through the parts that do the
// work: starts and stops (auditionStart), the one live-update path (liveUpdate), the work done
// ahead while idle (warmStart), section listening, and pad plays (padVoicing).
//
// Everything outside plain arithmetic comes in through `AuditionDeps`, so the whole start and
// stop logic runs under test against a fake audio context, clock and bridge.
import type { VoiceId } from '../engine/types';
import { PREVIEW_POSITION_EVENT, PREVIEW_STARTED_EVENT, type PreviewPosition } from '../shell/nativeEvents';
import type { MixLevels } from '../shell/settings';
import type { MixGraph } from './audioGraph';
import { createCore, heardRun, playingMode, playingPosition, preparingMode, stopSource } from './auditionCore';
import { createStarts } from './auditionStart';
import { transition, type AuditionEvent } from './auditionStates';
import type { AuditionDeps, AuditionInputs, AuditionState, NoteTime, StartKind } from './auditionTypes';
import { createLiveUpdates, type LiveChange } from './liveUpdate';
import type { AuditionMode } from './mixDown';
import { createPadPlays } from './padPlays';
import type { PadPing } from './padPings';
import { createPadLights } from './padVoicing';
import { createSectionListening } from './sectionListening';
import { createPositionDisplay, isMidiMode, targetRate } from './transport';
import { createWarmStart } from './warmStart';

export type { AuditionMode } from './mixDown';
export type { AnalyserNodeLike, AudioContextLike, AudioNodeLike, AudioParamLike, BufferSourceLike, GainNodeLike, MixGraph } from './audioGraph';
export type { AuditionDeps, AuditionInputs, AuditionState, NoteTime } from './auditionTypes';
export type { PadPing } from './padPings';
export { padAmp } from './padVoicing';
export { targetRate, wrap } from './transport';
export { PREVIEW_POSITION_EVENT, PREVIEW_STARTED_EVENT } from '../shell/nativeEvents';

export type PlayState = 'idle' | 'wait' | 'on';

/**
 * What the play button shows: waiting while preparing or waiting for the bar, on while playing
 * and while an audition plays on until a restart or a new mode takes over from it.
 */
export function playState(s: AuditionState): PlayState {
  if (s.preparing !== null || (s.waitingForBar && !s.restarting)) return 'wait';
  if (s.playing !== null || s.restarting) return 'on';
  return 'idle';
}

/** A run of audition tempo changes restarts the audition once, this long after the last. */
const RATE_DEBOUNCE_MS = 220;

const finite = (x: number, fallback: number) => (Number.isFinite(x) ? x : fallback);

/** Whether a key-down is the workspace's Space: not repeated, no Meta, Ctrl or Alt, not typed into a field. */
export function isSpaceToggle(e: Pick<KeyboardEvent, 'code' | 'repeat' | 'metaKey' | 'ctrlKey' | 'altKey' | 'target'>): boolean {
  if (e.code !== 'Space' || e.repeat || e.metaKey || e.ctrlKey || e.altKey) return false;
  const t = e.target as { tagName?: unknown; isContentEditable?: unknown } | null;
  if (t && typeof t.tagName === 'string' && ['INPUT', 'SELECT', 'TEXTAREA'].includes(t.tagName.toUpperCase())) return false;
  return !(t && t.isContentEditable === true);
}

export interface AuditionEngine {
  update(inputs: AuditionInputs): void;
  state(): AuditionState;
  /** The displayed position in seconds of the unstretched loop. */
  position(): number;
  /** Called on every frame that moves the displayed position. */
  onPosition(fn: (seconds: number) => void): () => void;
  /** The playing position while "groove" or "both" plays and no bar is awaited. */
  padPlayhead(): number | null;
  /** Starts the mode (a second start of the mode that plays or prepares stops it); resolves once its preparation ended. */
  startAudition(mode: AuditionMode, restart?: boolean): Promise<void>;
  stopAudition(): void;
  /** The play button and Space: start, or stop what plays or prepares. */
  toggle(mode: AuditionMode): void;
  /** A mode button: the last mode, and the new mode in place of another that plays. */
  chooseMode(mode: AuditionMode): void;
  setStartMarker(seconds: number): void;
  setMix(levels: MixLevels): void;
  mix(): MixLevels;
  setRecArmed(on: boolean): void;
  /**
   * Sounds a pad through the current kit. With `record` (the keys, the kit tiles, a MIDI
   * controller) the note also goes into the groove while Rec is armed and an audition plays;
   * without it (a note auditioned in an editor) it never does. `played`: the native side
   * already sounded it, so it only pings, lights and records. `when`: when the note came (now
   * when absent): it is written where the loop stood then.
   */
  playPad(voice: VoiceId, velocity?: number, record?: boolean, played?: boolean, when?: NoteTime): Promise<void>;
  listenSection(key: string, startBar: number, bars: number): void;
  /** The mix graph, built on first need; null before any audio was made. */
  graph(): MixGraph | null;
  /** The shared list of recent pad plays; the pad meters drop old ones from it in place. */
  padPings(): PadPing[];
  /** The latency setting changed: a context that plays nothing is dropped for a new one. */
  audioSettingsChanged(): void;
  dispose(): void;
}

/** What an event asks beyond its name. */
interface Ask {
  mode?: AuditionMode;
  /** What a start it makes is: a press, a mode switch, a restart from the marker or at a new tempo. */
  kind?: StartKind;
  /** The start marker to set. */
  marker?: number;
  change?: LiveChange;
  /** The section to listen to. */
  section?: { key: string; startBar: number; bars: number };
}

export function createAuditionEngine(deps: AuditionDeps, initialMix: MixLevels): AuditionEngine {
  const core = createCore(deps, initialMix, () => padPlays.resolveKit());
  const pads = createPadLights(deps, () => changed());
  const padPlays = createPadPlays(core, pads, () => changed());
  let lastTarget = 1;
  let rateTimer: unknown = null;
  /** Whether a state of the plug-in has been seen since the page started. */
  let nativeSeen = false;
  /** The preparation the last press or restart started, for `startAudition` to resolve with. */
  let preparation: Promise<void> = Promise.resolve();
  let finishPreparation: (() => void) | null = null;

  const display = createPositionDisplay(deps, () => (playingMode(core) === null && core.outgoing === null ? null : playingPosition(core)));
  const warm = createWarmStart(core);
  const live = createLiveUpdates(core);
  const sections = createSectionListening(core, () => dispatch('sectionEnded'));
  const starts = createStarts(core, {
    warm,
    display,
    made: (run, forBar) => {
      if (core.run === run) dispatch(forBar ? 'madeForBar' : 'madeAtOnce');
      settlePreparation();
    },
    failed: (run) => {
      if (core.run === run) dispatch('failed');
      settlePreparation();
    },
    changed: () => changed(),
  });

  function settlePreparation() {
    finishPreparation?.();
    finishPreparation = null;
  }

  let snapshot: AuditionState = makeSnapshot();
  function makeSnapshot(): AuditionState {
    const run = core.run;
    const preparing = core.phase === 'preparing' && run !== null;
    return {
      playing: playingMode(core),
      preparing: preparing && run.labelled ? run.mode : null,
      // A restart, or a start that an audition plays on for until it takes over.
      restarting: (preparing && run.restart) || (core.outgoing !== null && (preparing || core.phase === 'waiting')),
      waitingForBar: core.phase === 'waiting',
      lastMode: core.lastMode,
      listening: sections.key(),
      litPad: pads.lit(),
      startMarker: core.startMarker,
      recArmed: padPlays.recArmed(),
      samplePeaks: padPlays.peaks(),
    };
  }
  function changed() {
    const next = makeSnapshot();
    const keys = Object.keys(next) as (keyof AuditionState)[];
    if (keys.every((k) => next[k] === snapshot[k])) return;
    snapshot = next;
    deps.onChange();
  }

  // The host's bar and the plug-in's positions matter only while an audition waits or plays.
  const onHostBar = () => dispatch('hostBar');
  const onHostPosition = (e: Event) => {
    const detail = (e as CustomEvent<PreviewPosition>).detail;
    if (detail && Number.isFinite(detail.posSec) && Number.isFinite(detail.at)) starts.hostPosition(detail);
  };
  let listening = false;
  function listenToHost(on: boolean) {
    if (on === listening) return;
    listening = on;
    const method = on ? 'addEventListener' : 'removeEventListener';
    deps.events[method](PREVIEW_STARTED_EVENT, onHostBar);
    deps.events[method](PREVIEW_POSITION_EVENT, onHostPosition);
  }

  /** Moves the audition by the table, carrying out the step's effects in order. */
  function dispatch(event: AuditionEvent, ask: Ask = {}) {
    const step = transition(core.phase, event);
    if (!step) return;
    const run = core.run;
    core.phase = step.to;
    for (const effect of step.effects) {
      switch (effect) {
        case 'prepare': {
          const previous = finishPreparation;
          preparation = new Promise<void>((resolve) => (finishPreparation = resolve));
          previous?.();
          const kind = ask.kind ?? (event === 'retime' ? 'retime' : 'press');
          if (kind === 'retime') core.rate = lastTarget;
          starts.prepare(ask.mode ?? run?.mode ?? core.lastMode, kind, core.rate);
          break;
        }
        case 'cancel':
          live.cancel();
          if (run) starts.cancel(run);
          settlePreparation();
          break;
        case 'keepSounding':
          live.cancel();
          if (run) starts.keepSounding(run);
          break;
        case 'silence':
          live.cancel();
          starts.silence();
          break;
        case 'arm':
          starts.arm(core.run!);
          break;
        case 'play':
          if (!starts.play(core.run!)) return dispatch('stop');
          break;
        case 'playFromHost':
          if (!starts.playFromHost(core.run!)) return dispatch('stop');
          break;
        case 'liveUpdate':
          live.request(ask.change ?? 'layers');
          break;
        case 'catchUp':
          live.catchUp();
          break;
        case 'stopHost':
          deps.preview()?.stop();
          break;
        case 'resetPosition':
          setMarker(0);
          break;
        case 'prepareAhead':
          warm.schedule();
          break;
        case 'setMarker':
          if (ask.marker !== undefined) setMarker(ask.marker);
          break;
        case 'setRate':
          core.rate = lastTarget;
          break;
        case 'retimeSoon':
          if (rateTimer !== null) deps.clearTimeout(rateTimer);
          rateTimer = deps.setTimeout(() => {
            rateTimer = null;
            dispatch('retime');
          }, RATE_DEBOUNCE_MS);
          break;
        case 'listen': {
          const s = ask.section!;
          if (!sections.play(s.key, s.startBar, s.bars)) return dispatch('sectionEnded');
          break;
        }
        case 'endSection':
          sections.stop();
          break;
        case 'forgetSection':
          sections.forget();
          break;
      }
    }
    listenToHost(core.phase === 'waiting' || core.phase === 'playing' || core.outgoing !== null);
    changed();
  }

  /**
   * The marker, and the position of an audition that does not sound (a start in "loop" goes on
   * from there). What sounds keeps its place until a start from the marker takes over from it.
   */
  function setMarker(seconds: number) {
    core.startMarker = seconds;
    if (heardRun(core)) return;
    core.clock.at = seconds;
    display.show(seconds);
  }

  function startAudition(mode: AuditionMode, restart = false): Promise<void> {
    if (!core.inputs.current) return Promise.resolve();
    core.lastMode = mode;
    // A press ends the section heard; the start follows from idle.
    if (core.phase === 'listening') dispatch('press');
    const running = playingMode(core) ?? preparingMode(core);
    const before = preparation;
    if (core.phase === 'idle') dispatch('press', { mode, kind: restart ? 'retime' : 'press' });
    else if (restart) dispatch('retime', { mode });
    // A second press of the mode that plays or prepares stops it.
    else if (mode === running) dispatch('press');
    else dispatch('switchMode', { mode, kind: 'switch' });
    return preparation === before ? Promise.resolve() : preparation;
  }

  return {
    update(next) {
      const prev = core.inputs;
      core.inputs = next;
      // Another source, or none: a section heard belongs to a song that is no longer shown.
      if (next.raw !== prev.raw || next.songMap !== prev.songMap) dispatch('sectionGone');

      // The first word from the plug-in after the page loaded.
      if (!nativeSeen && next.nativeAudition !== null) {
        nativeSeen = true;
        if (next.nativeAudition) dispatch('foundHostPlaying');
      }

      const target = targetRate(next.auditionTempo, next.tempo);
      const rateMoved = target !== lastTarget;
      if (rateMoved) {
        lastTarget = target;
        warm.drop();
        dispatch('tempo');
      }

      if (next.current !== prev.current) {
        warm.drop();
        if (next.current) deps.retainStretches?.(next.current);
        dispatch('newLoop');
        return;
      }
      const sounds =
        next.kitKey !== prev.kitKey ||
        next.final !== prev.final ||
        next.padLevels !== prev.padLevels ||
        next.click !== prev.click ||
        next.tempo !== prev.tempo;
      if (sounds || next.playMode !== prev.playMode) {
        warm.drop();
        dispatch('change');
      }
    },

    state: () => snapshot,
    position: () => display.shown(),
    onPosition: (fn) => display.onPosition(fn),
    padPlayhead() {
      // What is heard: the groove that plays, or plays on to the bar or until a new start takes over.
      const heard = heardRun(core);
      return heard && isMidiMode(heard.mode) ? playingPosition(core) : null;
    },

    startAudition,
    stopAudition: () => dispatch('stop'),

    toggle(mode) {
      if (core.phase !== 'idle') dispatch('press', { mode });
      else void startAudition(mode);
    },

    chooseMode(mode) {
      const was = core.lastMode;
      core.lastMode = mode;
      if (mode !== was && core.inputs.playMode === undefined) warm.schedule();
      changed();
      // Another mode in place of the one that prepares, waits or plays; where nothing runs the
      // table has the button only choose.
      if (mode !== (playingMode(core) ?? preparingMode(core))) dispatch('switchMode', { mode, kind: 'switch' });
    },

    setStartMarker(seconds) {
      dispatch('marker', { marker: Math.max(0, finite(seconds, 0)), kind: 'marker' });
    },

    setMix(levels) {
      core.mix.setLevels(levels);
      warm.drop();
      dispatch('change', { change: 'mix' });
    },
    mix: () => core.mix.levels(),

    setRecArmed(on) {
      padPlays.setRecArmed(on);
      changed();
    },

    playPad: (voice, velocity = 100, record = true, played = false, when) => padPlays.play(voice, velocity, record, played, when),

    listenSection(key, startBar, bars) {
      if (!core.inputs.raw || !core.inputs.songMap) return;
      if (key === sections.key()) dispatch('unlisten');
      else dispatch('listen', { section: { key, startBar, bars } });
    },

    graph: () => core.mix.graph(),
    padPings: () => pads.pings,

    audioSettingsChanged() {
      if (core.run?.onPage || core.outgoing || sections.sounding() || !core.mix.existing()) return;
      core.mix.drop();
    },

    dispose() {
      core.token++;
      warm.cancel();
      live.cancel();
      for (const run of [core.run, core.outgoing]) {
        if (!run) continue;
        for (const s of run.sources) stopSource(s.source);
        for (const t of [run.labelTimer, run.countInTimer]) if (t !== null) deps.clearTimeout(t);
      }
      core.run = core.outgoing = null;
      core.phase = 'idle';
      sections.stop();
      display.stop();
      listenToHost(false);
      if (rateTimer !== null) deps.clearTimeout(rateTimer);
      rateTimer = null;
      settlePreparation();
      core.mix.drop();
    },
  };
}
