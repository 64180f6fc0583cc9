// The state every part of the audition shares: the inputs of the last render, the position
// clock, the mix graph, the loop the plug-in holds, the state of the audition and the one that
// prepares, waits or plays. Parts read and write it; only the engine moves `phase`.
import type { AudioBufferLike } from '../engine/types';
import type { MixLevels } from '../shell/settings';
import type { Phase } from './auditionStates';
import type { AuditionDeps, AuditionInputs, Run } from './auditionTypes';
import type { MixDeps, MixKey } from './auditionMix';
import type { AuditionMode } from './mixDown';
import { createMixGraphHolder, type MixGraphHolder } from './mixGraph';
import { createNativeLoopClock, type NativeLoopClock } from './nativeClock';
import { createNativeLoop, type NativeLoop } from './nativePreview';
import { positionAt, wrap, type PositionClock } from './transport';

export interface AuditionCore {
  readonly deps: AuditionDeps;
  inputs: AuditionInputs;
  /** clock.at seconds of the unstretched loop at context time clock.since. */
  readonly clock: PositionClock;
  readonly mix: MixGraphHolder;
  readonly nativeLoop: NativeLoop;
  /** Where the plug-in's loop stands by its reports, while this page's audition plays there. */
  readonly loopClock: NativeLoopClock;
  /** Moved only by the engine, through the table of transitions. */
  phase: Phase;
  /** The audition that prepares, waits or plays; null when idle. */
  run: Run | null;
  /**
   * An audition that goes on sounding while `run` is made or waits for the host's bar (a mode
   * switched, the marker set, the tempo changed), until `run` takes its place; else null.
   */
  outgoing: Run | null;
  /** The rate the next start plays at: the audition tempo over the loop's, once it has held. */
  rate: number;
  /** The plug-in holds an arm for the host's bar that no stop or start at once has dropped. */
  hostArmed: boolean;
  /** Raised by every start and stop: a start whose token is no longer this one ends at its next wait. */
  token: number;
  startMarker: number;
  lastMode: AuditionMode;
  /** How a start and a live change make their layers; the kit it resolves also measures the pad peaks. */
  readonly mixDeps: MixDeps;
}

/** What the engine renders from before the workspace has given it anything. */
export const NO_INPUTS: Readonly<AuditionInputs> = {
  current: null,
  tempo: 120,
  auditionTempo: null,
  final: null,
  click: false,
  countIn: false,
  hostPlaying: false,
  nativeAudition: null,
  raw: null,
  songMap: null,
  kitKey: null,
  padLevels: {},
};

export function createCore(deps: AuditionDeps, initialMix: MixLevels, resolveKit: MixDeps['resolveKit']): AuditionCore {
  return {
    deps,
    inputs: { ...NO_INPUTS },
    clock: { at: 0, since: 0, rate: 1 },
    mix: createMixGraphHolder(deps, initialMix),
    nativeLoop: createNativeLoop(),
    loopClock: createNativeLoopClock(),
    phase: 'idle',
    run: null,
    outgoing: null,
    rate: 1,
    hostArmed: false,
    token: 0,
    startMarker: 0,
    lastMode: 'loop',
    mixDeps: { stretchAt: deps.stretchAt, resolveKit, encode: deps.encode },
  };
}

/** Everything that decides what a start in `mode` at `rate` would send now. */
export function keyFor(core: AuditionCore, current: AudioBufferLike, mode: AuditionMode, rate: number): MixKey {
  const { inputs } = core;
  return {
    current,
    rate,
    mode,
    final: inputs.final,
    kitKey: inputs.kitKey,
    padLevels: inputs.padLevels,
    click: inputs.click,
    tempo: inputs.tempo > 0 && Number.isFinite(inputs.tempo) ? inputs.tempo : 120,
    levels: { ...core.mix.levels() },
  };
}

/** The context's time at this moment, 0 before there is a context. */
export function contextNow(core: AuditionCore): number {
  const c = core.mix.existing();
  return c ? core.deps.contextTime(c) : 0;
}

/** The audition whose sources run: the one that plays, or the one that goes on while another is made. */
export const heardRun = (core: AuditionCore): Run | null => (core.run?.onPage ? core.run : core.outgoing);

/** A run whose page sources started, but not its loop: its count-in still runs. */
export function countingIn(core: AuditionCore, run: Run): boolean {
  if (run.countInTimer !== null) return true;
  return !run.native && run.onPage && run === heardRun(core) && contextNow(core) < core.clock.since;
}

/**
 * The playing position: seconds of the unstretched loop, wrapped to it (the held position while
 * a start waits), now or at an earlier moment `atMs` of the page clock. While the plug-in plays
 * the loop, where it reports its loop to stand.
 */
export function playingPosition(core: AuditionCore, atMs?: number): number {
  const cur = core.inputs.current;
  if (!cur) return core.clock.at;
  const now = core.deps.now();
  const when = atMs ?? now;
  const run = heardRun(core);
  const native = run?.native && run.onPage && run.made ? core.loopClock.positionAt(when) : null;
  if (native !== null) return wrap(native * run!.made!.key.rate, cur.duration);
  return positionAt(core.clock, contextNow(core) - (now - when) / 1000, cur.duration);
}

/** The mode that plays, also while it waits for the host's bar. */
export const playingMode = (core: AuditionCore): AuditionMode | null =>
  core.run && (core.phase === 'playing' || core.phase === 'waiting') ? core.run.mode : null;

/** The mode a start prepares, from its first moment. */
export const preparingMode = (core: AuditionCore): AuditionMode | null => (core.run && core.phase === 'preparing' ? core.run.mode : null);

/** Stops a source that may have stopped already. */
export function stopSource(s: { stop(): void }): void {
  try {
    s.stop();
  } catch {
    // already stopped
  }
}
