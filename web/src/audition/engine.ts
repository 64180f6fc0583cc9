// The audition: the loop, the groove through the kit, or both, looping at the audition tempo,
// with click and count-in; single pad hits and song sections through the same machinery. The
// page renders every buffer itself. With the native preview the mix goes to the plug-in as one
// WAV file (started at once or on the host's next bar) and the page's own graph, unheard,
// drives the meters and the playhead; without it the page's graph plays to the speakers.
//
// This is the front door: it keeps the state of a start and a stop and decides when things
// happen. The parts it composes each do one job: the mix graph (mixGraph), the position and
// the page's sources (transport), what a start plays (auditionMix), the plug-in's loop
// (nativePreview) and pad plays with their pings and lights (padVoicing).
//
// Everything outside plain arithmetic comes in through `AuditionDeps`, so the whole start and
// stop logic runs under test against a fake audio context, clock and bridge.
import type { AudioBufferLike, VoiceId } from '../engine/types';
import type { SongMap } from '../engine/songMap';
import type { PadLevels } from '../kit/padLevels';
import type { KitBuffers } from '../kit/resolveKit';
import type { LarderPreview } from '../shell/desktopShim';
import type { Latency, MixLevels } from '../shell/settings';
import type { AudioContextLike, BufferSourceLike, LiveLayer, MixGraph } from './audioGraph';
import { finishMix, makeMix, remix, sameKey, type FinalAnalysis, type MadeMix, type MixKey, type MixRecord } from './auditionMix';
import type { AuditionMode } from './mixDown';
import { createMixGraphHolder } from './mixGraph';
import { cachedEncoder, createNativeLoop, nativeCountIn } from './nativePreview';
import type { PadPing } from './padPings';
import { createPadLights, LIT_PAD_MS, padAmp, padSound, PING_KEEP_MS, samplePeaks } from './padVoicing';
import { renderMidi } from './renderMidi';
import { createPositionDisplay, isMidiMode, positionAt, startPageSources, swapLiveLayer, targetRate, wrap, type PositionClock } from './transport';

export type { AuditionMode } from './mixDown';
export type { AnalyserNodeLike, AudioContextLike, AudioNodeLike, AudioParamLike, BufferSourceLike, GainNodeLike, MixGraph } from './audioGraph';
export type { PadPing } from './padPings';
export { padAmp } from './padVoicing';
export { targetRate, wrap } from './transport';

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
  /** The pad levels of this moment. */
  padLevels(): PadLevels;
  /** Read at the moment a context is created. */
  latency(): Latency;
  /** A 16-bit PCM WAV file in base64. */
  encode(buffer: AudioBufferLike): string;
  /** `bars` bars of the raw source from `startBar`. */
  cutSection(raw: AudioBufferLike, map: SongMap, startBar: number, bars: number): AudioBufferLike;
  /** A note played with Rec armed while the audition runs goes into the groove here. */
  addNote(timeSec: number, voice: VoiceId, velocity: number): void;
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
  final: FinalAnalysis | null;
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
  /** Notes played with recording allowed go into the groove while an audition plays. */
  recArmed: boolean;
  /** Each pad's sample peak in the kit last resolved for the current kit; the pad meters scale by it. */
  samplePeaks: Readonly<Partial<Record<VoiceId, number>>>;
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
  litPadMs: LIT_PAD_MS,
  sectionTailMs: 80,
  pingKeepMs: PING_KEEP_MS,
  /** The loop, kit and rate must hold this long before the first start's work is done ahead of it. */
  warmDelayMs: 400,
  /**
   * Longer sources are not mixed ahead: a song's mix and WAV would hold the page for seconds
   * after every change, and a host would be sent tens of megabytes it may never play.
   */
  idleMixMaxSec: 64,
} as const;

export const PREVIEW_STARTED_EVENT = 'tg-preview-started';
const SECTION_MOST_BARS = 8;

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
   * already sounded it, so it only pings, lights and records.
   */
  playPad(voice: VoiceId, velocity?: number, record?: boolean, played?: boolean): Promise<void>;
  listenSection(key: string, startBar: number, bars: number): void;
  /** The mix graph, built on first need; null before any audio was made. */
  graph(): MixGraph | null;
  /** The shared list of recent pad plays; the pad meters drop old ones from it in place. */
  padPings(): PadPing[];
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
  const mix = createMixGraphHolder(deps, initialMix);

  // Position: clock.at seconds of the unstretched loop at context time clock.since.
  const clock: PositionClock = { at: 0, since: 0, rate: 1 };
  let startMarker = 0;
  let lastTarget = 1;

  let started: BufferSourceLike[] = [];
  let liveLayer: LiveLayer | null = null;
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
  let recArmed = false;

  let onStarted: (() => void) | null = null;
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
  const nativeLoop = createNativeLoop();
  const encode = cachedEncoder(deps.encode);

  let listening: string | null = null;
  let sectionSource: BufferSourceLike | null = null;
  let sectionTimer: unknown = null;
  let sectionNative = false;

  /** The kit the peaks were measured on, so that a kit resolved again is not measured again. */
  let peaksOf: KitBuffers | null = null;
  let peaks: AuditionState['samplePeaks'] = {};

  const pads = createPadLights(deps, () => changed());
  let snapshot: AuditionState = makeSnapshot();
  function makeSnapshot(): AuditionState {
    return { playing, preparing: preparingShown, restarting, waitingForBar, lastMode, listening, litPad: pads.lit(), startMarker, recArmed, samplePeaks: peaks };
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

  /** The current kit; every kit the engine resolves also gives the pad meters their peaks. */
  function resolveKit(): Promise<KitBuffers> {
    const key = inputs.kitKey;
    return deps.resolveKit().then((kit) => {
      if (key === inputs.kitKey && kit !== peaksOf) {
        peaksOf = kit;
        peaks = samplePeaks(kit);
        changed();
      }
      return kit;
    });
  }

  function playingPosition(): number {
    const cur = inputs.current;
    if (!cur) return clock.at;
    const c = mix.existing();
    return positionAt(clock, c ? c.currentTime : 0, cur.duration);
  }

  /**
   * Where a note played now is written: the playing position while anything plays (the start
   * position while a count-in runs or the host's bar is awaited), else null.
   */
  function recordPosition(): number | null {
    return playing !== null && inputs.current && mix.existing() ? playingPosition() : null;
  }

  const display = createPositionDisplay(deps, () => (playing === null ? null : playingPosition()));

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
      display.stop();
      playing = null;
      mixRecord = null;
      changed();
      return;
    }
    if (started.length > 0) {
      // Without a loop there is no position to keep, but what plays must still stop.
      if (mix.existing() && inputs.current) clock.at = playingPosition();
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
    display.stop();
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
      levels: { ...mix.levels() },
    };
  }

  const mixDeps = { stretchAt: deps.stretchAt, resolveKit, encode: deps.encode };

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
    if (nativeLoop.holds(preview, m.base64, m.buffer.duration)) return;
    try {
      nativeLoop.send(preview, m.base64, m.buffer.duration);
    } catch {
      // Play sends it again
    }
  }

  function readyFor(key: MixKey): MadeMix | null {
    return prepared && prepared.mixed && sameKey(prepared.key, key) ? prepared : null;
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

    const key = keyFor(mode, clock.rate);
    const rate = key.rate;
    const preview = deps.preview();
    // The page's own graph is what the user hears without the native preview: its context is
    // made inside the press, where a browser lets it sound.
    if (!preview) mix.context();
    // A start the idle page already made sends its bytes at once: no stretch, mix-down or
    // encoding between the press and the plug-in's arming.
    let made = preview ? readyFor(key) : null;
    if (!made) {
      const gen = preparedGen;
      try {
        made = await makeMix(mixDeps, key, !!preview, live);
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
      if (!sameKey(sent, made.key)) made = finishMix(mixDeps, made.buffers, made.template, sent, !!preview);
      // A Play after a Stop with nothing changed finds this one ready.
      if (made.mixed && gen === preparedGen) prepared = made;
    }
    const buffers = made.buffers;
    const click = made.click;
    if (made.template) template = made.template;

    const p = mode === 'loop' || restart ? clock.at : startMarker;
    clock.at = p;
    const first = buffers[0];
    const beat = 60 / made.key.tempo / rate;
    const armed = !!preview && typeof preview.arm === 'function' && inputs.hostPlaying;
    const countIn = inputs.countIn && !restart && !armed;
    const native = !!preview && made.mixed !== null;
    routeNative = native;
    // The context and graph only feed the meters while the plug-in plays, so they are made
    // after the loop is on its way: a first context can take a tenth of a second or more.
    const ensureGraph = () => {
      const c = mix.context();
      return { c, graph: mix.graphOf(c, !native) };
    };

    const pageStart = () => {
      const { c, graph } = ensureGraph();
      liveLayer = null;
      const s = startPageSources(c, graph, { buffers, mode, from: p, rate, beat, countIn, click, heard: !native, playable: deps.playable });
      started.push(...s.sources);
      liveLayer = s.live;
      clock.since = s.startsAt;
    };

    try {
      if (preview && made.mixed) {
        const m = made.mixed;
        // The live changes rewrite these layers; the ready mix keeps its own.
        mixRecord = { mode, buffers: [...buffers], click };
        if (!nativeLoop.holds(preview, m.base64, m.buffer.duration)) nativeLoop.send(preview, m.base64, m.buffer.duration);
        const offsetSec = wrap(p / rate, m.buffer.duration);
        if (armed) {
          // The position holds at p until the host's bar line starts the loop.
          clock.since = Infinity;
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
          preview.arm({ offsetSec });
          ensureGraph();
        } else if (countIn) {
          pageStart();
          countInTimer = nativeCountIn(preview, first.sampleRate, beat, deps, () => {
            countInTimer = null;
            if (live()) deps.preview()?.play({ offsetSec });
          });
        } else {
          pageStart();
          preview.play({ offsetSec });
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
    display.show(p);
    display.start();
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
    const kit = await resolveKit();
    if (mine !== token || !isMidiMode(playing)) return;
    const layer = renderMidi(final, t.buffer, kit, deps.padLevels(), 1 / t.rate);
    if (routeNative && mixRecord) {
      mixRecord.buffers[mixRecord.buffers.length - 1] = layer;
      const m = remix(mixRecord, mix.levels());
      const preview = deps.preview();
      if (preview) nativeLoop.send(preview, deps.encode(m), m.duration);
    }
    const c = mix.existing();
    const graph = mix.graph();
    const old = liveLayer;
    if (!c || !graph || !old) return;
    const next = swapLiveLayer(c, graph, old, layer, clock, deps.playable);
    started = started.map((s) => (s === old.source ? next.source : s));
    liveLayer = next;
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
    clock.at = 0;
    startMarker = 0;
    template = null;
    display.show(0);
    changed();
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
        deps.stretchAt(cur, clock.rate).catch(() => {});
        if (inputs.final) resolveKit().catch(() => {});
        return;
      }
      if (!(cur.duration <= T.idleMixMaxSec)) {
        deps.stretchAt(cur, clock.rate).catch(() => {});
        return;
      }
      const key = keyFor(inputs.playMode ?? lastMode, clock.rate);
      // A later switch to a mode with the groove then finds the kit decoded.
      if (key.mode === 'loop' && inputs.final) resolveKit().catch(() => {});
      if (readyFor(key)) {
        preSend();
        return;
      }
      const gen = preparedGen;
      // Mixing is work the page need not do while something plays or starts.
      const worthIt = () => gen === preparedGen && playing === null && pending === null;
      makeMix(mixDeps, key, true, worthIt)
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
          clock.rate = target;
        } else {
          rateTimer = deps.setTimeout(() => {
            rateTimer = null;
            // The mode is taken before the stop, which clears it.
            const mode = playing ?? pending;
            stopAudition();
            clock.rate = lastTarget;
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
    position: () => display.shown(),
    onPosition: (fn) => display.onPosition(fn),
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
      clock.at = s;
      display.show(s);
      changed();
      if (mode !== null) void startAudition(mode, true);
    },

    setMix(levels) {
      mix.setLevels(levels);
      dropPrepared();
      scheduleWarm();
      if (routeNative && mixRecord && mixRecord.mode === playing) {
        mixTimer = cancel(mixTimer);
        mixTimer = deps.setTimeout(() => {
          mixTimer = null;
          const rec = mixRecord;
          if (!rec || rec.mode !== playing) return;
          const m = remix(rec, mix.levels());
          const preview = deps.preview();
          if (preview) nativeLoop.send(preview, deps.encode(m), m.duration);
        }, T.mixResendMs);
      }
    },
    mix: () => mix.levels(),

    setRecArmed(on) {
      recArmed = on;
      changed();
    },

    async playPad(voice, velocity = 100, record = true, played = false) {
      if (record && recArmed) {
        const at = recordPosition();
        if (at !== null) deps.addNote(at, voice, velocity);
      }
      if (played) {
        pads.ping(voice, padAmp(velocity));
        pads.light(voice);
        return;
      }
      let kit: KitBuffers;
      try {
        kit = await resolveKit();
      } catch {
        return;
      }
      const pad = padSound(kit, deps.padLevels(), voice, velocity);
      if (!pad) return;
      pads.ping(voice, pad.amp);
      pads.light(voice);
      const preview = deps.preview();
      if (preview) {
        preview.shot({ base64: pad.sound === pad.sample ? encode(pad.sample) : deps.encode(pad.sound), fromSec: 0 });
        return;
      }
      const c = mix.context();
      const graph = mix.graphOf(c, true);
      const s = c.createBufferSource();
      s.buffer = deps.playable(c, pad.sound);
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
        const c = mix.context();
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

    graph: () => mix.graph(),
    padPings: () => pads.pings,

    audioSettingsChanged() {
      if (started.length > 0 || sectionSource || !mix.existing()) return;
      mix.drop();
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
      display.stop();
      unlistenStarted();
      for (const t of [labelTimer, countInTimer, rateTimer, restartTimer, mixTimer, liveTimer, sectionTimer]) cancel(t);
      labelTimer = countInTimer = rateTimer = restartTimer = mixTimer = liveTimer = sectionTimer = null;
      mix.drop();
    },
  };
}
