// The audition: the loop, the groove through the kit, or both, looping at the audition tempo,
// with click and count-in; single pad hits and song sections through the same machinery. The
// page renders every buffer itself. With the native preview the mix goes to the plug-in as one
// WAV file (started at once or on the host's next bar) and the page's own graph, unheard,
// drives the meters and the playhead; without it the page's graph plays to the speakers.
//
// Everything outside plain arithmetic comes in through `AuditionDeps`, so the whole start and
// stop logic runs under test against a fake audio context, clock and bridge.
import type { AudioBufferLike, VoiceId } from '../engine/types';
import type { SongMap } from '../engine/songMap';
import { kitSample } from '../kit/builtInKits';
import { padGain, type PadLevels } from '../kit/padLevels';
import type { KitBuffers } from '../kit/resolveKit';
import type { LarderPreview } from '../shell/desktopShim';
import type { Latency, MixLevels } from '../shell/settings';
import { roundHalfUp, toBuffer } from './buffers';
import { makeClickTrack } from './clickTrack';
import { mixDown, type AuditionMode } from './mixDown';
import { renderMidi } from './renderMidi';
import { loopPosition } from '../midi/recordTiming';

export type { AuditionMode } from './mixDown';

// ---- what the engine needs of Web Audio (the browser's classes fit these shapes)

export interface AudioParamLike {
  value: number;
  setValueAtTime(value: number, time: number): unknown;
  linearRampToValueAtTime(value: number, time: number): unknown;
  setTargetAtTime(value: number, time: number, timeConstant: number): unknown;
}

export interface AudioNodeLike {
  connect(destination: AudioNodeLike): unknown;
  disconnect(): void;
}

export interface GainNodeLike extends AudioNodeLike {
  readonly gain: AudioParamLike;
}

export interface AnalyserNodeLike extends AudioNodeLike {
  fftSize: number;
}

export interface BufferSourceLike extends AudioNodeLike {
  buffer: unknown;
  loop: boolean;
  start(when?: number, offset?: number): void;
  stop(when?: number): void;
}

export interface AudioContextLike {
  readonly currentTime: number;
  readonly sampleRate: number;
  readonly destination: AudioNodeLike;
  resume(): Promise<unknown>;
  close(): Promise<unknown>;
  createGain(): GainNodeLike;
  createAnalyser(): AnalyserNodeLike;
  createBufferSource(): BufferSourceLike;
}

/** The Console reads the meters from here. */
export interface MixGraph {
  context: AudioContextLike;
  loop: GainNodeLike;
  midi: GainNodeLike;
  master: GainNodeLike;
  analysers: { loop: AnalyserNodeLike; midi: AnalyserNodeLike; master: AnalyserNodeLike };
}

/** Recent pad plays, which the pad meters decay from. */
export interface PadPing {
  band: VoiceId;
  amp: number;
  /** Milliseconds on the page clock. */
  at: number;
}

export interface AuditionDeps {
  createContext(latency: Latency): AudioContextLike;
  /** The buffer in a form the context's sources accept. */
  playable(context: AudioContextLike, buffer: AudioBufferLike): unknown;
  /** The desktop shim's native preview, read afresh at every use; absent without the bridge. */
  preview(): LarderPreview | undefined;
  /** Where "tg-preview-started" arrives (the window). */
  events: Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  requestFrame(fn: () => void): unknown;
  cancelFrame(handle: unknown): void;
  /** The page clock in milliseconds. */
  now(): number;
  /** The loop stretched by the rate (the stretch cache's `stretchAt`). */
  stretchAt(buffer: AudioBufferLike, rate: number): Promise<AudioBufferLike>;
  /** The current kit, resolved into buffers. */
  resolveKit(): Promise<KitBuffers>;
  padLevels(): PadLevels;
  /** Read at the moment a context is created. */
  latency(): Latency;
  /** A 16-bit PCM WAV file in base64. */
  encode(buffer: AudioBufferLike): string;
  /** `bars` bars of the raw source from `startBar`. */
  cutSection(raw: AudioBufferLike, map: SongMap, startBar: number, bars: number): AudioBufferLike;
  /** A new loop is auditioned: stretches of any other may go (the stretch cache's `retainOnly`). */
  retainStretches?(buffer: AudioBufferLike): void;
  /** The state snapshot changed. */
  onChange(): void;
}

/** What the workspace tells the engine on every render. */
export interface AuditionInputs {
  current: AudioBufferLike | null;
  /** The loop's effective tempo. */
  tempo: number;
  /** Null: the loop's own tempo. */
  auditionTempo: number | null;
  /** The final analysis: what the MIDI layer plays and where the click's beats fall. */
  final: { onsets: Parameters<typeof renderMidi>[0]['onsets']; gridPhase?: number } | null;
  click: boolean;
  countIn: boolean;
  hostPlaying: boolean;
  raw: AudioBufferLike | null;
  songMap: SongMap | null;
  /** Changes whenever the kit choice or the custom pads change (compared by identity). */
  kitKey: unknown;
  /** Compared by identity: a new object is a level change. */
  padLevels: PadLevels;
  /** The mode the play button starts, which the idle page prepares; the last mode when absent. */
  playMode?: AuditionMode;
}

export interface AuditionState {
  /** The mode that plays, also while it waits for the host's bar. */
  playing: AuditionMode | null;
  /** The mode being prepared, once the preparation has lasted long enough to say so. */
  preparing: AuditionMode | null;
  /** A restart is under way: the audition is meant to go on. */
  restarting: boolean;
  waitingForBar: boolean;
  lastMode: AuditionMode;
  /** The song section being heard. */
  listening: string | null;
  litPad: VoiceId | null;
  startMarker: number;
}

export type PlayState = 'idle' | 'wait' | 'on';

/** What the play button shows: waiting while preparing or waiting for the bar, on while playing. */
export function playState(s: AuditionState): PlayState {
  if (s.preparing !== null || s.waitingForBar) return 'wait';
  if (s.playing !== null || s.restarting) return 'on';
  return 'idle';
}

export const AUDITION_TIMING = {
  /** A restart shows its preparing label only after this. */
  restartLabelMs: 150,
  rateDebounceMs: 220,
  restartDebounceMs: 180,
  padLevelDebounceMs: 40,
  mixResendMs: 120,
  litPadMs: 140,
  sectionTailMs: 80,
  pingKeepMs: 3000,
  /** The loop, kit and rate must hold this long before the first start's work is done ahead of it. */
  warmDelayMs: 400,
  /**
   * Longer sources are not mixed ahead: a song's mix and WAV would hold the page for seconds
   * after every change, and a host would be sent tens of megabytes it may never play.
   */
  idleMixMaxSec: 64,
} as const;

export const PREVIEW_STARTED_EVENT = 'tg-preview-started';
const START_LEAD_SEC = 0.03;
const COUNT_IN_BEATS = 4;
const NATIVE_COUNT_IN_TAIL_SEC = 0.05;
const LIVE_FADE_SEC = 0.015;
const GLIDE_SEC = 0.02;
const SECTION_MOST_BARS = 8;
const FFT_SIZE = 1024;
/** A pad gain this close to 1 plays the sample as it is. */
const PAD_UNSCALED_WITHIN = 0.12;
const RATE_MIN = 0.5;
const RATE_MAX = 2;

const finite = (x: number, fallback: number) => (Number.isFinite(x) ? x : fallback);

/** x modulo d, never negative; 0 when either is no usable number. */
export function wrap(x: number, d: number): number {
  if (!(d > 0) || !Number.isFinite(d) || !Number.isFinite(x)) return 0;
  const r = x % d;
  return r < 0 ? r + d : r;
}

/** Audition tempo over the loop's tempo, held to 0.5..2; 1 without an audition tempo or for input that is no number. */
export function targetRate(auditionTempo: number | null, tempo: number): number {
  if (auditionTempo === null) return 1;
  const r = auditionTempo / tempo;
  if (!Number.isFinite(r) || !(r > 0)) return 1;
  return Math.min(RATE_MAX, Math.max(RATE_MIN, r));
}

/** 0.9 x (velocity / 127)^1.5, the velocity held to 1..127 (100 when it is no number). */
export function padAmp(velocity: number): number {
  const v = Math.min(127, Math.max(1, finite(velocity, 100)));
  return 0.9 * Math.pow(v / 127, 1.5);
}

/** Whether a key-down is the workspace's Space: not repeated, no Meta, Ctrl or Alt, not typed into a field. */
export function isSpaceToggle(e: Pick<KeyboardEvent, 'code' | 'repeat' | 'metaKey' | 'ctrlKey' | 'altKey' | 'target'>): boolean {
  if (e.code !== 'Space' || e.repeat || e.metaKey || e.ctrlKey || e.altKey) return false;
  const t = e.target as { tagName?: unknown; isContentEditable?: unknown } | null;
  if (t && typeof t.tagName === 'string' && ['INPUT', 'SELECT', 'TEXTAREA'].includes(t.tagName.toUpperCase())) return false;
  return !(t && t.isContentEditable === true);
}

function scaledCopy(buffer: AudioBufferLike, g: number): AudioBufferLike {
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) => buffer.getChannelData(c).map((v) => v * g));
  return toBuffer(channels, buffer.sampleRate);
}

const isMidiMode = (m: AuditionMode | null) => m === 'groove' || m === 'both';

interface MixRecord {
  mode: AuditionMode;
  buffers: AudioBufferLike[];
  click: AudioBufferLike | null;
}

/** Everything that decides what a start sends; a start whose inputs differ in any of these makes its own. */
interface MixKey {
  current: AudioBufferLike;
  rate: number;
  mode: AuditionMode;
  final: AuditionInputs['final'];
  kitKey: unknown;
  padLevels: PadLevels;
  click: boolean;
  tempo: number;
  levels: MixLevels;
}

/** A start's layers, and with the native preview the one mixed buffer and its WAV bytes. */
interface MadeMix extends MixRecord {
  key: MixKey;
  template: { buffer: AudioBufferLike; rate: number } | null;
  mixed: { buffer: AudioBufferLike; base64: string } | null;
}

function sameKey(a: MixKey, b: MixKey): boolean {
  return (
    a.current === b.current &&
    a.rate === b.rate &&
    a.mode === b.mode &&
    a.final === b.final &&
    a.kitKey === b.kitKey &&
    a.padLevels === b.padLevels &&
    a.click === b.click &&
    a.tempo === b.tempo &&
    a.levels.loop === b.levels.loop &&
    a.levels.midi === b.levels.midi &&
    a.levels.master === b.levels.master
  );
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
  /** Where a note played now is written: the playing position while anything plays, else null. */
  recordPosition(): number | null;
  startAudition(mode: AuditionMode, restart?: boolean): Promise<void>;
  stopAudition(): void;
  /** The play button and Space: start, or stop what plays or prepares. */
  toggle(mode: AuditionMode): void;
  /** A mode button: the last mode, and the new mode in place of another that plays. */
  chooseMode(mode: AuditionMode): void;
  setStartMarker(seconds: number): void;
  setMix(levels: MixLevels): void;
  mix(): MixLevels;
  playPad(voice: VoiceId, velocity?: number, record?: boolean, played?: boolean): Promise<void>;
  listenSection(key: string, startBar: number, bars: number): void;
  /** The mix graph, built on first need; null before any audio was made. */
  graph(): MixGraph | null;
  padPings(): readonly PadPing[];
  /** The latency setting changed: a context that plays nothing is dropped for a new one. */
  audioSettingsChanged(): void;
  dispose(): void;
}

export function createAuditionEngine(deps: AuditionDeps, initialMix: MixLevels): AuditionEngine {
  const T = AUDITION_TIMING;
  let inputs: AuditionInputs = {
    current: null,
    tempo: 120,
    auditionTempo: null,
    final: null,
    click: false,
    countIn: false,
    hostPlaying: false,
    raw: null,
    songMap: null,
    kitKey: null,
    padLevels: {},
  };
  let mixLevels: MixLevels = { ...initialMix };

  let ctx: AudioContextLike | null = null;
  let mixGraph: MixGraph | null = null;
  let graphToOutput = false;

  // Position: P seconds of the unstretched loop at context time T0.
  let P = 0;
  let T0 = 0;
  let startMarker = 0;
  let currentRate = 1;
  let lastTarget = 1;
  let displayed = 0;

  let started: BufferSourceLike[] = [];
  let liveLayer: { source: BufferSourceLike; gain: GainNodeLike } | null = null;
  let playing: AuditionMode | null = null;
  /** The mode a start is preparing, from its first moment. */
  let pending: AuditionMode | null = null;
  let preparingShown: AuditionMode | null = null;
  let restarting = false;
  let waitingForBar = false;
  let token = 0;
  let template: { buffer: AudioBufferLike; rate: number } | null = null;
  let mixRecord: MixRecord | null = null;
  let routeNative = false;
  let lastMode: AuditionMode = 'loop';

  let onStarted: (() => void) | null = null;
  let frame: unknown = null;
  let labelTimer: unknown = null;
  let countInTimer: unknown = null;
  let rateTimer: unknown = null;
  let restartTimer: unknown = null;
  let mixTimer: unknown = null;
  let liveTimer: unknown = null;
  let liveRunning = false;
  let liveAgain = false;
  let warmTimer: unknown = null;
  /** What the idle page made for the next start; any change to what would play drops it. */
  let prepared: MadeMix | null = null;
  /** Moves on every such change, so a preparation that finishes after one keeps nothing. */
  let preparedGen = 0;
  /**
   * The loop the plug-in holds, as last posted to this preview; null when unknown. Only
   * `previewBuffer` replaces the plug-in's loop, so every post of it goes through `sendLoop`.
   */
  let nativeLoop: { preview: LarderPreview; base64: string; loopEndSec: number } | null = null;

  const pings: PadPing[] = [];
  let litPad: VoiceId | null = null;
  let litCount = 0;
  let listening: string | null = null;
  let sectionSource: BufferSourceLike | null = null;
  let sectionTimer: unknown = null;
  let sectionNative = false;
  const encoded = new WeakMap<AudioBufferLike, string>();
  const positionListeners = new Set<(s: number) => void>();

  let snapshot: AuditionState = makeSnapshot();
  function makeSnapshot(): AuditionState {
    return { playing, preparing: preparingShown, restarting, waitingForBar, lastMode, listening, litPad, startMarker };
  }
  function changed() {
    const next = makeSnapshot();
    const keys = Object.keys(next) as (keyof AuditionState)[];
    if (keys.every((k) => next[k] === snapshot[k])) return;
    snapshot = next;
    deps.onChange();
  }

  const cancel = (handle: unknown) => {
    if (handle !== null) deps.clearTimeout(handle);
    return null;
  };

  function context(): AudioContextLike {
    if (!ctx) {
      ctx = deps.createContext(deps.latency());
      mixGraph = null;
    }
    // Resumed on every use; a context the browser keeps suspended simply starts later.
    ctx.resume().catch(() => {});
    return ctx;
  }

  function graphOf(c: AudioContextLike, toOutput: boolean): MixGraph {
    if (!mixGraph || mixGraph.context !== c) {
      const gain = (level: number) => {
        const g = c.createGain();
        g.gain.value = level;
        return g;
      };
      const analyser = () => {
        const a = c.createAnalyser();
        a.fftSize = FFT_SIZE;
        return a;
      };
      const g: MixGraph = {
        context: c,
        loop: gain(mixLevels.loop),
        midi: gain(mixLevels.midi),
        master: gain(mixLevels.master),
        analysers: { loop: analyser(), midi: analyser(), master: analyser() },
      };
      g.loop.connect(g.analysers.loop);
      g.analysers.loop.connect(g.master);
      g.midi.connect(g.analysers.midi);
      g.analysers.midi.connect(g.master);
      g.master.connect(g.analysers.master);
      mixGraph = g;
      graphToOutput = false;
    }
    // The native preview is what the user hears; the page's graph then only feeds the meters.
    if (toOutput && !graphToOutput) mixGraph.analysers.master.connect(c.destination);
    if (!toOutput && graphToOutput) mixGraph.analysers.master.disconnect();
    graphToOutput = toOutput;
    return mixGraph;
  }

  function encode(buffer: AudioBufferLike): string {
    let text = encoded.get(buffer);
    if (text === undefined) {
      text = deps.encode(buffer);
      encoded.set(buffer, text);
    }
    return text;
  }

  function playingPosition(): number {
    const cur = inputs.current;
    if (!cur) return P;
    return loopPosition(P, T0, ctx ? ctx.currentTime : 0, currentRate, cur.duration);
  }

  function frameTick() {
    frame = null;
    if (playing === null) return;
    displayed = playingPosition();
    for (const fn of positionListeners) fn(displayed);
    frame = deps.requestFrame(frameTick);
  }
  function startFrames() {
    if (frame === null) frame = deps.requestFrame(frameTick);
  }
  function stopFrames() {
    if (frame !== null) deps.cancelFrame(frame);
    frame = null;
  }
  function showPosition(seconds: number) {
    displayed = seconds;
    for (const fn of positionListeners) fn(displayed);
  }

  function unlistenStarted() {
    if (onStarted) deps.events.removeEventListener(PREVIEW_STARTED_EVENT, onStarted);
    onStarted = null;
  }

  function clearPreparing() {
    labelTimer = cancel(labelTimer);
    pending = null;
    preparingShown = null;
    restarting = false;
  }

  function stopAudition() {
    token++;
    clearPreparing();
    const awaited = waitingForBar;
    waitingForBar = false;
    countInTimer = cancel(countInTimer);
    if (awaited) {
      unlistenStarted();
      if (routeNative) deps.preview()?.stop();
      stopFrames();
      playing = null;
      mixRecord = null;
      changed();
      return;
    }
    if (started.length > 0) {
      // Without a loop there is no position to keep, but what plays must still stop.
      if (ctx && inputs.current) P = playingPosition();
      for (const s of started) {
        try {
          s.stop();
        } catch {
          // already stopped
        }
      }
      started = [];
      liveLayer = null;
      if (routeNative) deps.preview()?.stop();
    }
    stopFrames();
    playing = null;
    mixRecord = null;
    changed();
    // What was changed while it played is made, and handed over, once the page is idle again.
    if (deps.preview()) scheduleWarm();
  }

  function keyFor(mode: AuditionMode, rate: number): MixKey {
    return {
      current: inputs.current!,
      rate,
      mode,
      final: inputs.final,
      kitKey: inputs.kitKey,
      padLevels: deps.padLevels(),
      click: inputs.click,
      tempo: inputs.tempo > 0 && Number.isFinite(inputs.tempo) ? inputs.tempo : 120,
      levels: { ...mixLevels },
    };
  }

  function sendLoop(preview: LarderPreview, base64: string, loopEndSec: number) {
    // Should the post throw, the plug-in's loop is unknown rather than the old one.
    nativeLoop = null;
    preview.buffer({ base64, loopEndSec });
    nativeLoop = { preview, base64, loopEndSec };
  }

  /** Whether the plug-in already holds this loop, posted to this same preview. */
  function nativeHolds(preview: LarderPreview, base64: string, loopEndSec: number): boolean {
    const n = nativeLoop;
    return n !== null && n.preview === preview && n.loopEndSec === loopEndSec && n.base64 === base64;
  }

  /**
   * The idle page hands the plug-in the loop Play would send, so a press posts only the few
   * bytes that start it: the loop's megabytes otherwise reach a busy host a second or more
   * later and the start misses its bar. The plug-in only swaps its loop on `previewBuffer`;
   * nothing starts, and nothing may play, or the swap would be heard.
   */
  function preSend() {
    const preview = deps.preview();
    const m = prepared?.mixed;
    if (!preview || !m || playing !== null || pending !== null || waitingForBar) return;
    if (nativeHolds(preview, m.base64, m.buffer.duration)) return;
    try {
      sendLoop(preview, m.base64, m.buffer.duration);
    } catch {
      // Play sends it again
    }
  }

  function readyFor(key: MixKey): MadeMix | null {
    return prepared && prepared.mixed && sameKey(prepared.key, key) ? prepared : null;
  }

  /**
   * The layers a start plays, and with `withMix` the mix-down and its WAV bytes; null when
   * there are no layers or once `alive` says the start it was for is over.
   */
  async function makeMix(key: MixKey, withMix: boolean, alive: () => boolean): Promise<MadeMix | null> {
    const { current, rate, mode, final } = key;
    const buffers: AudioBufferLike[] = [];
    let midiTemplate: MadeMix['template'] = null;
    const stretched = await deps.stretchAt(current, rate);
    if (!alive()) return null;
    if (mode !== 'groove') buffers.push(stretched);
    if (mode !== 'loop' && final) {
      const kit = await deps.resolveKit();
      if (!alive()) return null;
      buffers.push(renderMidi(final, stretched, kit, key.padLevels, 1 / rate));
      midiTemplate = { buffer: stretched, rate };
    }
    if (buffers.length === 0) return null;
    return finishMix(buffers, midiTemplate, key, withMix);
  }

  /** The click and the mix-down over layers already made. */
  function finishMix(buffers: AudioBufferLike[], template: MadeMix['template'], key: MixKey, withMix: boolean): MadeMix {
    const first = buffers[0];
    const beat = 60 / key.tempo / key.rate;
    const phase = finite(key.final?.gridPhase ?? 0, 0);
    const click = key.click ? makeClickTrack(first.sampleRate, first.duration, beat, phase / key.rate) : null;
    let mixed: MadeMix['mixed'] = null;
    if (withMix) {
      const buffer = mixDown(buffers, key.mode, click, key.levels);
      mixed = { buffer, base64: deps.encode(buffer) };
    }
    return { key, mode: key.mode, buffers, click, template, mixed };
  }

  async function startAudition(mode: AuditionMode, restart = false): Promise<void> {
    const cur = inputs.current;
    if (!cur) return;
    lastMode = mode;
    if (!restart && (mode === playing || mode === pending)) {
      stopAudition();
      return;
    }
    if (playing !== null || pending !== null || started.length > 0) stopAudition();
    const mine = ++token;
    const live = () => mine === token;
    pending = mode;
    restarting = restart;
    if (restart) {
      labelTimer = deps.setTimeout(() => {
        labelTimer = null;
        if (!live()) return;
        preparingShown = mode;
        changed();
      }, T.restartLabelMs);
    } else {
      preparingShown = mode;
    }
    changed();

    const key = keyFor(mode, currentRate);
    const rate = key.rate;
    const preview = deps.preview();
    // The page's own graph is what the user hears without the native preview: its context is
    // made inside the press, where a browser lets it sound.
    if (!preview) context();
    // A start the idle page already made sends its bytes at once: no stretch, mix-down or
    // encoding between the press and the plug-in's arming.
    let made = preview ? readyFor(key) : null;
    if (!made) {
      const gen = preparedGen;
      try {
        made = await makeMix(key, !!preview, live);
      } catch {
        if (live()) {
          clearPreparing();
          changed();
        }
        return;
      }
      if (!live()) return;
      if (!made) {
        clearPreparing();
        changed();
        return;
      }
      // The click, the tempo and the mixer levels are read as the loop is sent: one changed
      // while the layers were made only needs the mix-down again.
      const now = keyFor(mode, rate);
      const sent = { ...made.key, click: now.click, tempo: now.tempo, levels: now.levels };
      if (!sameKey(sent, made.key)) made = finishMix(made.buffers, made.template, sent, !!preview);
      // A Play after a Stop with nothing changed finds this one ready.
      if (made.mixed && gen === preparedGen) prepared = made;
    }
    const buffers = made.buffers;
    const click = made.click;
    if (made.template) template = made.template;

    const p = mode === 'loop' || restart ? P : startMarker;
    P = p;
    const first = buffers[0];
    const beat = 60 / made.key.tempo / rate;
    const armed = !!preview && typeof preview.arm === 'function' && inputs.hostPlaying;
    const countIn = inputs.countIn && !restart && !armed;
    const native = !!preview && made.mixed !== null;
    routeNative = native;
    // The context and graph only feed the meters while the plug-in plays, so they are made
    // after the loop is on its way: a first context can take a tenth of a second or more.
    const ensureGraph = () => {
      const c = context();
      return { c, graph: graphOf(c, !native) };
    };

    const pageStart = () => {
      const { c, graph } = ensureGraph();
      const t0 = c.currentTime + START_LEAD_SEC;
      const tStart = countIn ? t0 + COUNT_IN_BEATS * beat : t0;
      liveLayer = null;
      const loop = (buffer: AudioBufferLike, into: AudioNodeLike, when: number, offset: number) => {
        const s = c.createBufferSource();
        s.buffer = deps.playable(c, buffer);
        s.loop = true;
        s.connect(into);
        s.start(when, offset);
        started.push(s);
        return s;
      };
      buffers.forEach((b, i) => {
        const offset = wrap(p / rate, b.duration);
        if (i === 0 && mode !== 'groove') {
          loop(b, graph.loop, tStart, offset);
        } else {
          const gain = c.createGain();
          gain.gain.value = 1;
          gain.connect(graph.midi);
          liveLayer = { source: loop(b, gain, tStart, offset), gain };
        }
      });
      if (!native) {
        if (click) loop(click, graph.master, tStart, wrap(p / rate, click.duration));
        if (countIn) {
          const s = c.createBufferSource();
          s.buffer = deps.playable(c, makeClickTrack(c.sampleRate, COUNT_IN_BEATS * beat, beat, 0));
          s.connect(graph.master);
          s.start(t0);
          started.push(s);
        }
      }
      T0 = tStart;
    };

    try {
      if (preview && made.mixed) {
        const m = made.mixed;
        // The live changes rewrite these layers; the ready mix keeps its own.
        mixRecord = { mode, buffers: [...buffers], click };
        if (!nativeHolds(preview, m.base64, m.buffer.duration)) sendLoop(preview, m.base64, m.buffer.duration);
        const offset = wrap(p / rate, m.buffer.duration);
        if (armed) {
          // The position holds at p until the host's bar line starts the loop.
          T0 = Infinity;
          waitingForBar = true;
          onStarted = () => {
            unlistenStarted();
            if (!live()) return;
            waitingForBar = false;
            try {
              pageStart();
            } catch {
              stopAudition();
              return;
            }
            changed();
          };
          deps.events.addEventListener(PREVIEW_STARTED_EVENT, onStarted);
          preview.arm({ offsetSec: offset });
          ensureGraph();
        } else if (countIn) {
          pageStart();
          const bar = makeClickTrack(first.sampleRate, COUNT_IN_BEATS * beat + NATIVE_COUNT_IN_TAIL_SEC, beat, 0);
          preview.shot({ base64: deps.encode(bar), fromSec: 0 });
          countInTimer = deps.setTimeout(() => {
            countInTimer = null;
            if (live()) deps.preview()?.play({ offsetSec: offset });
          }, roundHalfUp(COUNT_IN_BEATS * beat * 1000));
        } else {
          pageStart();
          preview.play({ offsetSec: offset });
        }
      } else {
        pageStart();
      }
    } catch {
      // A buffer the engine cannot play ends the start quietly, as a failed stretch does.
      if (live()) stopAudition();
      return;
    }
    clearPreparing();
    playing = mode;
    showPosition(p);
    startFrames();
    changed();
  }

  function restartAs(mode: AuditionMode) {
    stopAudition();
    void startAudition(mode, true);
  }

  async function liveMidiUpdate(): Promise<void> {
    const mine = token;
    const final = inputs.final;
    const t = template;
    if (!isMidiMode(playing) || !final || !t) return;
    const kit = await deps.resolveKit();
    if (mine !== token || !isMidiMode(playing)) return;
    const layer = renderMidi(final, t.buffer, kit, deps.padLevels(), 1 / t.rate);
    if (routeNative && mixRecord) {
      mixRecord.buffers[mixRecord.buffers.length - 1] = layer;
      const m = mixDown(mixRecord.buffers, mixRecord.mode, mixRecord.click, mixLevels);
      const preview = deps.preview();
      if (preview) sendLoop(preview, deps.encode(m), m.duration);
    }
    const c = ctx;
    const old = liveLayer;
    if (!c || !mixGraph || !old) return;
    const tc = Math.max(c.currentTime + 0.01, T0);
    const offset = wrap((P + Math.max(0, tc - T0) * currentRate) / currentRate, layer.duration);
    const gain = c.createGain();
    gain.gain.setValueAtTime(0, tc);
    gain.gain.linearRampToValueAtTime(1, tc + LIVE_FADE_SEC);
    gain.connect(mixGraph.midi);
    const source = c.createBufferSource();
    source.buffer = deps.playable(c, layer);
    source.loop = true;
    source.connect(gain);
    source.start(tc, offset);
    old.gain.gain.setValueAtTime(1, tc);
    old.gain.gain.linearRampToValueAtTime(0, tc + LIVE_FADE_SEC);
    old.source.stop(tc + 2 * LIVE_FADE_SEC);
    started = started.map((s) => (s === old.source ? source : s));
    liveLayer = { source, gain };
  }

  function fireLiveUpdate() {
    liveTimer = null;
    if (liveRunning) {
      liveAgain = true;
      return;
    }
    liveRunning = true;
    liveMidiUpdate()
      .catch(() => {})
      .finally(() => {
        liveRunning = false;
        if (liveAgain) {
          liveAgain = false;
          if (liveTimer === null) liveTimer = deps.setTimeout(fireLiveUpdate, T.padLevelDebounceMs);
        }
      });
  }

  function newBuffer(buffer: AudioBufferLike | null) {
    if (buffer) deps.retainStretches?.(buffer);
    stopAudition();
    P = 0;
    startMarker = 0;
    template = null;
    showPosition(0);
    changed();
  }

  function lightPad(voice: VoiceId) {
    const n = ++litCount;
    litPad = voice;
    changed();
    deps.setTimeout(() => {
      if (n !== litCount) return;
      litPad = null;
      changed();
    }, T.litPadMs);
  }

  function ping(voice: VoiceId, amp: number) {
    const now = deps.now();
    while (pings.length > 0 && now - pings[0].at > T.pingKeepMs) pings.shift();
    pings.push({ band: voice, amp, at: now });
  }

  function stopListening() {
    sectionTimer = cancel(sectionTimer);
    if (sectionSource) {
      try {
        sectionSource.stop();
      } catch {
        // already ended
      }
      sectionSource = null;
    }
    if (listening !== null && sectionNative) deps.preview()?.stop();
    listening = null;
  }

  // A first Play inside a host otherwise spends seconds stretching the loop and decoding the
  // kit before the plug-in is asked to arm, and the loop then starts bars after the press. The
  // stretch cache and the kit resolver keep what this makes, keyed as a start asks for it, so a
  // start finds it done (or joins the job still running). With the native preview the page goes
  // on to mix and encode what Play would send, and a Play with the same inputs sends those bytes
  // at once; what plays is the same either way.
  function scheduleWarm() {
    warmTimer = cancel(warmTimer);
    if (!inputs.current) return;
    warmTimer = deps.setTimeout(() => {
      warmTimer = null;
      const cur = inputs.current;
      if (!cur || playing !== null || pending !== null) return;
      if (!deps.preview()) {
        deps.stretchAt(cur, currentRate).catch(() => {});
        if (inputs.final) deps.resolveKit().catch(() => {});
        return;
      }
      if (!(cur.duration <= T.idleMixMaxSec)) {
        deps.stretchAt(cur, currentRate).catch(() => {});
        return;
      }
      const key = keyFor(inputs.playMode ?? lastMode, currentRate);
      // A later switch to a mode with the groove then finds the kit decoded.
      if (key.mode === 'loop' && inputs.final) deps.resolveKit().catch(() => {});
      if (readyFor(key)) {
        preSend();
        return;
      }
      const gen = preparedGen;
      // Mixing is work the page need not do while something plays or starts.
      const worthIt = () => gen === preparedGen && playing === null && pending === null;
      makeMix(key, true, worthIt)
        .then((made) => {
          if (made && worthIt()) {
            prepared = made;
            preSend();
          }
        })
        .catch(() => {});
    }, T.warmDelayMs);
  }

  /** Something that changes what a start sends changed: what was made for it goes. */
  function dropPrepared() {
    prepared = null;
    preparedGen++;
  }

  return {
    update(next) {
      const prev = inputs;
      inputs = next;
      // A part opened or a new source: the section heard belongs to what is no longer shown.
      if (listening !== null && (next.current !== prev.current || next.raw !== prev.raw || next.songMap !== prev.songMap)) {
        stopListening();
        changed();
      }
      if (next.current !== prev.current) newBuffer(next.current);

      const target = targetRate(next.auditionTempo, next.tempo);
      const prevTarget = lastTarget;
      if (target !== lastTarget) {
        lastTarget = target;
        rateTimer = cancel(rateTimer);
        if (playing === null && pending === null) {
          currentRate = target;
        } else {
          rateTimer = deps.setTimeout(() => {
            rateTimer = null;
            // The mode is taken before the stop, which clears it.
            const mode = playing ?? pending;
            stopAudition();
            currentRate = lastTarget;
            if (mode) void startAudition(mode, true);
          }, T.rateDebounceMs);
        }
      }

      if (
        next.current !== prev.current ||
        next.kitKey !== prev.kitKey ||
        next.final !== prev.final ||
        target !== prevTarget ||
        next.padLevels !== prev.padLevels ||
        next.click !== prev.click ||
        next.tempo !== prev.tempo ||
        next.playMode !== prev.playMode
      ) {
        dropPrepared();
        scheduleWarm();
      }

      if ((next.kitKey !== prev.kitKey || next.final !== prev.final || next.click !== prev.click) && isMidiMode(playing)) {
        restartTimer = cancel(restartTimer);
        restartTimer = deps.setTimeout(() => {
          restartTimer = null;
          if (isMidiMode(playing)) restartAs(playing!);
        }, T.restartDebounceMs);
      }

      if (next.padLevels !== prev.padLevels && isMidiMode(playing) && liveTimer === null) {
        liveTimer = deps.setTimeout(fireLiveUpdate, T.padLevelDebounceMs);
      }
    },

    state: () => snapshot,
    position: () => displayed,
    onPosition(fn) {
      positionListeners.add(fn);
      return () => positionListeners.delete(fn);
    },
    recordPosition: () => (playing !== null && inputs.current && ctx ? playingPosition() : null),
    padPlayhead: () => (isMidiMode(playing) && !waitingForBar ? playingPosition() : null),

    startAudition,
    stopAudition,

    toggle(mode) {
      if (playing !== null || pending !== null) stopAudition();
      else void startAudition(mode);
    },

    chooseMode(mode) {
      const was = lastMode;
      lastMode = mode;
      if (mode !== was && inputs.playMode === undefined) scheduleWarm();
      changed();
      if (playing !== null && playing !== mode) void startAudition(mode);
    },

    setStartMarker(seconds) {
      const s = Math.max(0, finite(seconds, 0));
      // Stopping keeps the playing position; the marker is set after it, so the restart
      // begins at the marker rather than where the audition was.
      const mode = playing;
      if (mode !== null) stopAudition();
      startMarker = s;
      P = s;
      showPosition(s);
      changed();
      if (mode !== null) void startAudition(mode, true);
    },

    setMix(levels) {
      mixLevels = { ...levels };
      dropPrepared();
      scheduleWarm();
      if (mixGraph && ctx) {
        const at = ctx.currentTime + 0.01;
        mixGraph.loop.gain.setTargetAtTime(levels.loop, at, GLIDE_SEC);
        mixGraph.midi.gain.setTargetAtTime(levels.midi, at, GLIDE_SEC);
        mixGraph.master.gain.setTargetAtTime(levels.master, at, GLIDE_SEC);
      }
      if (routeNative && mixRecord && mixRecord.mode === playing) {
        mixTimer = cancel(mixTimer);
        mixTimer = deps.setTimeout(() => {
          mixTimer = null;
          const rec = mixRecord;
          if (!rec || rec.mode !== playing) return;
          const m = mixDown(rec.buffers, rec.mode, rec.click, mixLevels);
          const preview = deps.preview();
          if (preview) sendLoop(preview, deps.encode(m), m.duration);
        }, T.mixResendMs);
      }
    },
    mix: () => mixLevels,

    async playPad(voice, velocity = 100, _record = true, played = false) {
      const amp = padAmp(velocity);
      if (played) {
        ping(voice, amp);
        lightPad(voice);
        return;
      }
      let kit: KitBuffers;
      try {
        kit = await deps.resolveKit();
      } catch {
        return;
      }
      const sample = kitSample(kit, voice);
      if (!sample) return;
      ping(voice, amp);
      const g = amp * padGain(deps.padLevels(), voice);
      const sound = Math.abs(g - 1) > PAD_UNSCALED_WITHIN ? scaledCopy(sample, g) : sample;
      lightPad(voice);
      const preview = deps.preview();
      if (preview) {
        preview.shot({ base64: sound === sample ? encode(sample) : deps.encode(sound), fromSec: 0 });
        return;
      }
      const c = context();
      const graph = graphOf(c, true);
      const s = c.createBufferSource();
      s.buffer = deps.playable(c, sound);
      s.connect(graph.midi);
      s.start();
    },

    listenSection(key, startBar, bars) {
      const { raw, songMap } = inputs;
      if (!raw || !songMap) return;
      const was = listening;
      stopListening();
      if (was === key) {
        changed();
        return;
      }
      let cut: AudioBufferLike;
      try {
        cut = deps.cutSection(raw, songMap, startBar, Math.min(finite(bars, 1), SECTION_MOST_BARS));
      } catch {
        changed();
        return;
      }
      const preview = deps.preview();
      sectionNative = !!preview;
      if (preview) {
        preview.shot({ base64: deps.encode(cut), fromSec: 0 });
      } else {
        const c = context();
        const s = c.createBufferSource();
        s.buffer = deps.playable(c, cut);
        s.connect(c.destination);
        s.start();
        sectionSource = s;
      }
      listening = key;
      sectionTimer = deps.setTimeout(() => {
        sectionTimer = null;
        if (listening !== key) return;
        listening = null;
        sectionSource = null;
        changed();
      }, cut.duration * 1000 + T.sectionTailMs);
      changed();
    },

    graph: () => mixGraph,
    padPings: () => pings,

    audioSettingsChanged() {
      if (started.length > 0 || sectionSource || !ctx) return;
      const old = ctx;
      ctx = null;
      mixGraph = null;
      old.close().catch(() => {});
    },

    dispose() {
      token++;
      warmTimer = cancel(warmTimer);
      dropPrepared();
      for (const s of [...started, ...(sectionSource ? [sectionSource] : [])]) {
        try {
          s.stop();
        } catch {
          // already stopped
        }
      }
      started = [];
      sectionSource = null;
      stopFrames();
      unlistenStarted();
      for (const t of [labelTimer, countInTimer, rateTimer, restartTimer, mixTimer, liveTimer, sectionTimer]) cancel(t);
      labelTimer = countInTimer = rateTimer = restartTimer = mixTimer = liveTimer = sectionTimer = null;
      const old = ctx;
      ctx = null;
      mixGraph = null;
      old?.close().catch(() => {});
    },
  };
}
