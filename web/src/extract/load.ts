// How a source enters the workspace: decode, tempo, song map or loop. Every load takes a
// token; a load that is no longer the newest stops at its next step and changes nothing.
import type { AudioBufferLike } from '../engine/types';
import type { SongMap } from '../engine/songMap';
import { SONG_MAP_MIN_BARS } from '../engine/songMap';
import { decodeFailedText, NO_SAMPLES_TEXT } from './drop';
import { holdInSixteenBitSteps } from '../formats/wav';
import type { SongPart } from './parts';

/** What a load is busy with, in the order it goes. */
export type LoadStage = 'reading' | 'decoding' | 'tempo' | 'mapping';

export interface SourceState {
  sourceName: string | null;
  rawSource: AudioBufferLike | null;
  currentBuffer: AudioBufferLike | null;
  bpmOverride: number | null;
  tempoEstimated: boolean;
  songMap: SongMap | null;
  songMapShown: boolean;
  openSongPart: SongPart | null;
  trimMode: boolean;
  trimSelection: { a: number; b: number } | null;
  busy: boolean;
  /** While a load runs: its step and the name of what it loads (the shown source is still the old one). */
  loading: { stage: LoadStage; name: string } | null;
  errorText: string | null;
}

export const EMPTY_SOURCE: SourceState = {
  sourceName: null,
  rawSource: null,
  currentBuffer: null,
  bpmOverride: null,
  tempoEstimated: false,
  songMap: null,
  songMapShown: false,
  openSongPart: null,
  trimMode: false,
  trimSelection: null,
  busy: false,
  loading: null,
  errorText: null,
};

export interface LoadDeps {
  /** A file is read by the decoder itself, away from the page where it can. */
  decode(bytes: ArrayBuffer | Blob): Promise<AudioBufferLike>;
  /** May answer later (from the analysis worker); a load that is no longer the newest ignores it. */
  estimateTempo(buffer: AudioBufferLike): number | undefined | null | Promise<number | undefined | null>;
  analyzeSong(buffer: AudioBufferLike, bpm: number): SongMap | Promise<SongMap>;
  /** One turn of the event loop, so the page can draw "busy" before the long song analysis. */
  yieldToLoop(): Promise<void>;
  /** Hands the loaded source to the native side for the project (none when estimated). */
  uploadSource?(name: string, buffer: AudioBufferLike, bpm: number | null): void;
  /** The new source is decoded and takes over: whatever belongs to the old one stops or resets. */
  replaceSource?(): void;
  /** A source that cannot take over: the current one stays, and this text says why. */
  refuse?(text: string): void;
  /** The newest load has ended (the engine may let go of what it worked on). */
  settled?(): void;
  logError?(message: string, error: unknown): void;
}

export type SourcePatch = Partial<SourceState>;

/** What the workspace says while a source is busy: the load's step, or the detection after it. */
export function loadingText(loading: SourceState['loading']): string {
  if (!loading) return 'Listening for transients…';
  const name = '\u201c' + loading.name + '\u201d';
  switch (loading.stage) {
    case 'reading':
      return 'Reading ' + name + '…';
    case 'decoding':
      return 'Decoding ' + name + '…';
    case 'tempo':
      return 'Finding the tempo of ' + name + '…';
    case 'mapping':
      return 'Mapping the song: grooves, fills and sections…';
  }
}

export const isDecoded = (data: unknown): data is AudioBufferLike =>
  typeof data === 'object' && data !== null && typeof (data as AudioBufferLike).getChannelData === 'function';

const usableTempo = (bpm: number | null | undefined): bpm is number => typeof bpm === 'number' && Number.isFinite(bpm) && bpm > 0;

/** A map is shown instead of the loop only when it found a song's worth of bars and some structure. */
export function songMapUsable(map: SongMap | null | undefined): map is SongMap {
  return !!map && map.bars >= SONG_MAP_MIN_BARS && (map.grooves.length > 0 || map.fills.length > 0);
}

export function longEnoughForSongMap(duration: number, bpm: number): boolean {
  return duration / ((4 * 60) / bpm) >= SONG_MAP_MIN_BARS;
}

export class SourceLoader {
  private token = 0;

  constructor(
    private readonly deps: LoadDeps,
    private readonly apply: (patch: SourcePatch) => void,
  ) {}

  /**
   * Resolves true when this load was still the newest at its end. Audio that does not
   * decode, or holds no samples, never replaces the current source: it is refused with a
   * status text, as a refused drop is. `onAccept` runs when this source takes over.
   * `keepWhole`, asked once the audio is decoded, opens a long source as it is instead of
   * mapping it into a song: audio that edits were made on as a whole.
   */
  async load(
    name: string,
    data: ArrayBuffer | Blob | AudioBufferLike,
    bpm: number | null | undefined,
    onAccept?: () => void,
    keepWhole?: () => boolean,
  ): Promise<boolean> {
    const token = ++this.token;
    const current = () => token === this.token;
    const { deps, apply } = this;
    const stage = (s: LoadStage): SourcePatch => ({ loading: { stage: s, name } });
    apply({ busy: true, ...stage('decoding') });
    let buffer: AudioBufferLike;
    try {
      buffer = isDecoded(data) ? data : await deps.decode(data);
    } catch (e) {
      if (!current()) return false;
      deps.logError?.('local file decode failed:', e);
      apply({ busy: false, loading: null });
      deps.refuse?.(decodeFailedText(name));
      return true;
    }
    if (!current()) return false;
    if (!(buffer.length > 0)) {
      apply({ busy: false, loading: null });
      deps.refuse?.(NO_SAMPLES_TEXT);
      return true;
    }
    await holdInSixteenBitSteps(buffer, deps.yieldToLoop);
    if (!current()) return false;
    deps.replaceSource?.();
    onAccept?.();
    apply({
      sourceName: name,
      currentBuffer: null,
      songMap: null,
      openSongPart: null,
      songMapShown: false,
      bpmOverride: null,
      tempoEstimated: false,
      errorText: null,
    });
    try {
      let tempo: number | null = null;
      if (usableTempo(bpm)) {
        tempo = bpm;
        apply({ bpmOverride: bpm });
      } else {
        apply(stage('tempo'));
        const est = await deps.estimateTempo(buffer);
        if (!current()) return false;
        if (usableTempo(est)) {
          tempo = est;
          apply({ bpmOverride: est, tempoEstimated: true });
        }
      }
      apply({ rawSource: buffer, trimSelection: null, trimMode: false });
      deps.uploadSource?.(name, buffer, usableTempo(bpm) ? bpm : null);
      if (tempo !== null && longEnoughForSongMap(buffer.duration, tempo) && !keepWhole?.()) {
        apply(stage('mapping'));
        await deps.yieldToLoop();
        if (!current()) return false;
        const map = await deps.analyzeSong(buffer, tempo);
        if (!current()) return false;
        if (songMapUsable(map)) {
          const patch: SourcePatch = { songMap: map, songMapShown: true };
          if (Math.abs(map.bpm - tempo) > 0.05) patch.bpmOverride = map.bpm;
          apply(patch);
          return true;
        }
      }
      apply({ currentBuffer: buffer });
      return true;
    } catch (e) {
      if (!current()) return false;
      deps.logError?.('local file decode failed:', e);
      apply({ errorText: decodeFailedText(name) });
      return true;
    } finally {
      if (current()) {
        apply({ busy: false, loading: null });
        deps.settled?.();
      }
    }
  }

  /**
   * A file is being read before it can load (the editor reads a picked file for the page):
   * the workspace says so at once, and any load still running stops. Gives the way to say
   * that no load follows (the read failed), which ends the busy state if nothing newer began.
   */
  reading(name: string): () => void {
    const token = ++this.token;
    this.apply({ busy: true, loading: { stage: 'reading', name } });
    return () => {
      if (token === this.token) this.apply({ busy: false, loading: null });
    };
  }

  /** Makes every running load stale, as when the workspace goes away. */
  cancel(): void {
    this.token++;
  }
}
