// Where the audition stands in the loop and when its sources start: the position clock, the
// frame updates that show it, the page's looping sources for a start, and the cross-fade that
// puts a new MIDI layer in place of the one that plays.
import type { AudioBufferLike } from '../engine/types';
import { loopPosition, wrap } from '../engine/loopPosition';
import type { AudioContextLike, AudioNodeLike, LiveLayer, MixGraph } from './audioGraph';
import { makeClickTrack } from './clickTrack';
import type { AuditionMode } from './mixDown';

export const COUNT_IN_BEATS = 4;
/** Sources start this far ahead of the context's clock, so none starts in the past. */
export const START_LEAD_SEC = 0.03;
/** A new MIDI layer fades in, and the old one out, over this. */
export const LIVE_FADE_SEC = 0.015;
/** A live change, or a stop, is scheduled this far ahead of the context's clock. */
export const LIVE_LEAD_SEC = 0.01;
const RATE_MIN = 0.5;
const RATE_MAX = 2;

export { wrap };

/** Audition tempo over the loop's tempo, held to 0.5..2; 1 without an audition tempo or for input that is no number. */
export function targetRate(auditionTempo: number | null, tempo: number): number {
  if (auditionTempo === null) return 1;
  const r = auditionTempo / tempo;
  if (!Number.isFinite(r) || !(r > 0)) return 1;
  return Math.min(RATE_MAX, Math.max(RATE_MIN, r));
}

export const isMidiMode = (m: AuditionMode | null): boolean => m === 'groove' || m === 'both';

/**
 * The audition's clock: `at` seconds of the unstretched loop at context time `since`, moving
 * at `rate` loop seconds per second. `since` is infinite while a start waits for the host's
 * bar, which holds the position at `at`.
 */
export interface PositionClock {
  at: number;
  since: number;
  rate: number;
}

/** The playing position at context time `now`, wrapped to the loop. */
export function positionAt(clock: PositionClock, now: number, duration: number): number {
  return loopPosition(clock.at, clock.since, now, clock.rate, duration);
}

export interface FrameDeps {
  requestFrame(fn: () => void): unknown;
  cancelFrame(handle: unknown): void;
}

export interface PositionDisplay {
  /** The displayed position in seconds of the unstretched loop. */
  shown(): number;
  /** Shows a position at once, to every listener. */
  show(seconds: number): void;
  /** Follows `read` on every frame until it answers null or `stop` is called. */
  start(): void;
  stop(): void;
  onPosition(fn: (seconds: number) => void): () => void;
}

export function createPositionDisplay(deps: FrameDeps, read: () => number | null): PositionDisplay {
  let displayed = 0;
  let frame: unknown = null;
  const listeners = new Set<(s: number) => void>();
  const show = (seconds: number) => {
    displayed = seconds;
    for (const fn of listeners) fn(displayed);
  };
  const tick = () => {
    frame = null;
    const now = read();
    if (now === null) return;
    show(now);
    frame = deps.requestFrame(tick);
  };
  return {
    shown: () => displayed,
    show,
    start() {
      if (frame === null) frame = deps.requestFrame(tick);
    },
    stop() {
      if (frame !== null) deps.cancelFrame(frame);
      frame = null;
    },
    onPosition(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
  };
}

export interface PageStart {
  /** The layers: the loop first unless the mode is "groove", then the MIDI layer. */
  buffers: readonly AudioBufferLike[];
  mode: AuditionMode;
  /** Seconds of the unstretched loop where the sources begin. */
  from: number;
  rate: number;
  /** One beat in seconds at the rate. */
  beat: number;
  countIn: boolean;
  /** The looping click, or null. */
  click: AudioBufferLike | null;
  /**
   * Whether the page's graph is what is heard. With the native preview the click is mixed into
   * the native loop and the count-in goes as a one-shot, so the page plays neither.
   */
  heard: boolean;
  /** The layers take over from an audition that sounds: they come in over `LIVE_FADE_SEC` as it goes. */
  fadeIn: boolean;
  playable(c: AudioContextLike, buffer: AudioBufferLike): unknown;
}

export interface StartedSources {
  /** Every source started, each through a gain of its own, in order: the layers, then the click and the count-in. */
  sources: LiveLayer[];
  /** The MIDI layer, which live changes replace; null in mode "loop". */
  live: LiveLayer | null;
  /** The click as the page plays it, which a live change can fade; null when not heard or off. */
  click: LiveLayer | null;
  /** Context time at which the layers begin (after the count-in). */
  startsAt: number;
}

/**
 * Starts the layers looping from 30 ms ahead (four beats later with a count-in): the loop into
 * the loop gain and every other layer into the MIDI gain, each through a gain of its own, so
 * that a stop or a live change can fade it; and, when the page is heard, the click into the
 * master and the count-in's bar of clicks at once.
 */
export function startPageSources(c: AudioContextLike, graph: MixGraph, s: PageStart): StartedSources {
  const t0 = c.currentTime + START_LEAD_SEC;
  const startsAt = s.countIn ? t0 + COUNT_IN_BEATS * s.beat : t0;
  const sources: LiveLayer[] = [];
  let live: LiveLayer | null = null;
  let click: LiveLayer | null = null;
  const play = (buffer: AudioBufferLike, into: AudioNodeLike, when: number, offset: number | null, fadeIn: boolean): LiveLayer => {
    const gain = c.createGain();
    if (fadeIn) {
      gain.gain.setValueAtTime(0, when);
      gain.gain.linearRampToValueAtTime(1, when + LIVE_FADE_SEC);
    } else {
      gain.gain.value = 1;
    }
    gain.connect(into);
    const source = c.createBufferSource();
    source.buffer = s.playable(c, buffer);
    source.loop = offset !== null;
    source.connect(gain);
    if (offset === null) source.start(when);
    else source.start(when, offset);
    const layer = { source, gain };
    sources.push(layer);
    return layer;
  };
  const looping = (buffer: AudioBufferLike, into: AudioNodeLike) => play(buffer, into, startsAt, wrap(s.from / s.rate, buffer.duration), s.fadeIn);
  s.buffers.forEach((b, i) => {
    if (i === 0 && s.mode !== 'groove') looping(b, graph.loop);
    else live = looping(b, graph.midi);
  });
  if (s.heard) {
    if (s.click) click = looping(s.click, graph.master);
    if (s.countIn) play(makeClickTrack(c.sampleRate, COUNT_IN_BEATS * s.beat, s.beat, 0), graph.master, t0, null, false);
  }
  return { sources, live, click, startsAt };
}

/**
 * Page sources that stop fade out from context time `at` instead: each gain falls from where it
 * stands (it may be fading in) towards silence, and the source stops once nothing is left.
 */
export function fadeOutSources(layers: readonly LiveLayer[], at: number): void {
  for (const { source, gain } of layers) {
    gain.gain.setTargetAtTime(0, at, LIVE_FADE_SEC / 5);
    try {
      source.stop(at + 2 * LIVE_FADE_SEC);
    } catch {
      // already stopped
    }
  }
}

/**
 * A new render of a layer (the MIDI layer, the click) takes over from the one that plays, at
 * the same place in the loop: it fades in over 15 ms while the old one fades out and then
 * stops. Either may be absent: a layer that comes in only fades in, one that goes only fades
 * out. Returns the layer that now plays.
 */
export function swapLiveLayer(
  c: AudioContextLike,
  into: AudioNodeLike,
  old: LiveLayer | null,
  layer: AudioBufferLike | null,
  clock: PositionClock,
  playable: (c: AudioContextLike, buffer: AudioBufferLike) => unknown,
): LiveLayer | null {
  const tc = Math.max(c.currentTime + LIVE_LEAD_SEC, clock.since);
  let next: LiveLayer | null = null;
  if (layer) {
    const offset = wrap((clock.at + Math.max(0, tc - clock.since) * clock.rate) / clock.rate, layer.duration);
    const gain = c.createGain();
    gain.gain.setValueAtTime(0, tc);
    gain.gain.linearRampToValueAtTime(1, tc + LIVE_FADE_SEC);
    gain.connect(into);
    const source = c.createBufferSource();
    source.buffer = playable(c, layer);
    source.loop = true;
    source.connect(gain);
    source.start(tc, offset);
    next = { source, gain };
  }
  if (old) {
    old.gain.gain.setValueAtTime(1, tc);
    old.gain.gain.linearRampToValueAtTime(0, tc + LIVE_FADE_SEC);
    old.source.stop(tc + 2 * LIVE_FADE_SEC);
  }
  return next;
}
