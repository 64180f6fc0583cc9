// What the audition is given, what it reports, and the record of one audition from its start
// to its stop, shared by the parts the engine composes.
import type { AudioBufferLike, VoiceId } from '../engine/types';
import type { SongMap } from '../engine/songMap';
import type { PadLevels } from '../kit/padLevels';
import type { KitBuffers } from '../kit/resolveKit';
import type { LarderPreview } from '../shell/desktopShim';
import type { Latency } from '../shell/settings';
import type { AudioContextLike, LiveLayer } from './audioGraph';
import type { FinalAnalysis, MadeMix } from './auditionMix';
import type { AuditionMode } from './mixDown';

export interface AuditionDeps {
  createContext(latency: Latency): AudioContextLike;
  /** The buffer in a form the context's sources accept. */
  playable(context: AudioContextLike, buffer: AudioBufferLike): unknown;
  /** The desktop shim's native preview, read afresh at every use; absent without the bridge. */
  preview(): LarderPreview | undefined;
  /** Where "tg-preview-started" and the plug-in's loop positions arrive (the window). */
  events: Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  requestFrame(fn: () => void): unknown;
  cancelFrame(handle: unknown): void;
  /** The page clock in milliseconds (the clock the plug-in's loop positions are stamped with). */
  now(): number;
  /**
   * The context's time at this moment, for where the audition stands: its `currentTime`, or a
   * smoother reading of it (`contextClock`) where that moves only once per rendered block.
   */
  contextTime(context: AudioContextLike): number;
  /** The loop stretched by the rate (the stretch cache's `stretchAt`). */
  stretchAt(buffer: AudioBufferLike, rate: number): Promise<AudioBufferLike>;
  /** The current kit, resolved into buffers. */
  resolveKit(): Promise<KitBuffers>;
  /** The pad levels of this moment. */
  padLevels(): PadLevels;
  /** Read at the moment a context is created. */
  latency(): Latency;
  /**
   * The pad the plug-in holds for the voice as this kit (by its key) at these levels sounds it:
   * its note and the factor its sample went up at, so that a pad play sends no sample; null, or
   * absent, when it holds none.
   */
  heldPad?(voice: VoiceId, kitKey: unknown, levels: PadLevels): { note: number; gain: number } | null;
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

/**
 * When a note played along came: `at`, the page clock (ms) as it reached the page, and, when the
 * plug-in sounded it, `loopSec`, where the plug-in's loop stood at it (the loop's own seconds).
 */
export interface NoteTime {
  at: number;
  loopSec?: number;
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
  /**
   * Whether the plug-in auditions anything (a loop playing or armed, a one-shot), as its last
   * state said; null before the first state and without the bridge.
   */
  nativeAudition: boolean | null;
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
  /**
   * A restart is under way, or a start that the audition playing before it goes on sounding
   * for (prepared, or armed for the host's bar): the audition is meant to go on.
   */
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

/**
 * What started a run: the play button ("loop" goes on where it stopped, "groove" and "both"
 * begin at the start marker, a count-in leads in), a mode button (the same, in place of the
 * mode that plays), the start marker (a restart from it), or an audition tempo that held (a
 * restart from where the audition stands).
 */
export type StartKind = 'press' | 'switch' | 'marker' | 'retime';

/** One audition, from the press that starts it to the stop. */
export interface Run {
  mode: AuditionMode;
  kind: StartKind;
  /** The audition tempo over the loop's, as this run plays it. */
  rate: number;
  /** Its start's token: a newer start or a stop moves the engine's token on, and this run's waits end silently. */
  token: number;
  /** A restart (marker, tempo) keeps going: no count-in, and its preparing label shows only when the preparation lasts. */
  restart: boolean;
  /** Seconds of the unstretched loop where it starts, once it is known. */
  from: number | null;
  /** The plug-in plays it; the page's graph only feeds the meters and the playhead. */
  native: boolean;
  /** The preparing label shows (a restart shows it only once its preparation lasts). */
  labelled: boolean;
  labelTimer: unknown;
  /** What sounds: the layers, the click, the mix-down and what they were made from; null while preparing. */
  made: MadeMix | null;
  /** The page's sources run (from the start, or from the host's bar). */
  onPage: boolean;
  /** Every page source that runs, each through a gain of its own: the layers, the click, the count-in. */
  sources: LiveLayer[];
  /** The page's MIDI layer and click, which live changes cross-fade; null when there is none. */
  midi: LiveLayer | null;
  click: LiveLayer | null;
  /** The native `previewPlay` that follows a count-in. */
  countInTimer: unknown;
}
