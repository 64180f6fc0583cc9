// The audition engine inside the Extract workspace: fed from the workspace's state on every
// render, its state handed back to React, Space and the audio-settings event wired to it.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { createAuditionEngine, isSpaceToggle, type AuditionEngine, type AuditionMode, type AuditionState, type NoteTime } from '../../audition/engine';
import { AUDIO_SETTINGS_EVENT, audioSettings } from '../../audition/audioSettings';
import { createContextClock } from '../../audition/contextClock';
import { requestNativeStretch } from '../../audition/nativeStretch';
import { createStretchCache } from '../../audition/stretchCache';
import { createBrowserContext, playableBuffer } from '../../audition/webAudio';
import { cutBars } from '../../engine/songCuts';
import type { AnalysisResult, AudioBufferLike, VoiceId } from '../../engine/types';
import type { SongMap } from '../../engine/songMap';
import { wavToBase64 } from '../../formats/wav';
import type { PadLevels } from '../../kit/padLevels';
import type { KitBuffers } from '../../kit/resolveKit';
import type { HeldKit } from '../../midi/heldKit';
import { readMix, writeMix, type MixLevels } from '../../shell/settings';

/** The kit the audition plays: a key that changes with the kit choice or its pads, the levels, and its buffers. */
export interface AuditionKit {
  key: unknown;
  padLevels: PadLevels;
  resolve(): Promise<KitBuffers>;
}

/** What the audition reads of the workspace. */
export interface AuditionSource {
  source: { currentBuffer: AudioBufferLike | null; rawSource: AudioBufferLike | null; songMap: SongMap | null };
  tempo: number;
  auditionTempo: number | null;
  derived: { final: AnalysisResult | null };
  auditionMode: AuditionMode;
  setAuditionMode(mode: AuditionMode): void;
  /** The kit the console shows, at the pad levels of this moment: every audition and pad play sounds through it. */
  kit: AuditionKit;
  /** Where a note played with Rec armed goes. */
  addNote(timeSec: number, voice: VoiceId, velocity: number): void;
}

export interface AuditionModel {
  state: AuditionState;
  engine: AuditionEngine;
  /** The play button: start the playing mode or the chosen one, or stop what plays or prepares. */
  play(): void;
  /** A mode button: becomes the choice, and replaces another mode that plays. */
  chooseMode(mode: AuditionMode): void;
  /** `record`: the note also goes into the groove while Rec is armed and an audition plays, where the loop stood `when` it came (now when absent). */
  playPad(voice: VoiceId, velocity: number, record: boolean, played?: boolean, when?: NoteTime): void;
  recArmed: boolean;
  setRecArmed(on: boolean): void;
  listenSection(key: string, startBar: number, bars: number): void;
  setStartMarker(seconds: number): void;
  click: boolean;
  setClick(on: boolean): void;
  countIn: boolean;
  setCountIn(on: boolean): void;
  mix: MixLevels;
  setMix(levels: MixLevels): void;
}

/** `held`: which pads the native side holds, so that a pad play there sends only its note. */
export function useAudition(
  m: AuditionSource,
  host: { active: boolean; hostPlaying: boolean; nativeAudition: boolean | null },
  held?: Pick<HeldKit, 'padOf'>,
): AuditionModel {
  const { kit } = m;
  const [click, setClick] = useState(false);
  const [countIn, setCountIn] = useState(false);
  const [mix, setMixState] = useState<MixLevels>(() => readMix());
  // Read inside the engine's callbacks, which live as long as the engine.
  const kitRef = useRef(kit);
  kitRef.current = kit;
  const addNoteRef = useRef(m.addNote);
  addNoteRef.current = m.addNote;
  const heldRef = useRef(held);
  heldRef.current = held;

  const store = useMemo(() => {
    const listeners = new Set<() => void>();
    const stretch = createStretchCache({ native: (buffer, rate) => requestNativeStretch(buffer, rate) });
    const settings = audioSettings();
    const engine = createAuditionEngine(
      {
        createContext: (latency) => createBrowserContext(latency),
        playable: playableBuffer,
        preview: () => window.larderDesktop?.preview,
        events: window,
        setTimeout: (fn, ms) => window.setTimeout(fn, ms),
        clearTimeout: (h) => window.clearTimeout(h as number),
        requestFrame: (fn) => window.requestAnimationFrame(fn),
        cancelFrame: (h) => window.cancelAnimationFrame(h as number),
        now: () => performance.now(),
        contextTime: createContextClock(() => performance.now()),
        stretchAt: (buffer, rate) => stretch.stretchAt(buffer, rate),
        retainStretches: (buffer) => stretch.retainOnly(buffer),
        resolveKit: () => kitRef.current.resolve(),
        padLevels: () => kitRef.current.padLevels,
        heldPad: (voice, kitKey, levels) => heldRef.current?.padOf(voice, kitKey, levels) ?? null,
        latency: () => settings.latency(),
        encode: wavToBase64,
        cutSection: cutBars,
        addNote: (timeSec, voice, velocity) => addNoteRef.current(timeSec, voice, velocity),
        onChange: () => listeners.forEach((l) => l()),
      },
      readMix(),
    );
    return {
      engine,
      subscribe: (l: () => void) => {
        listeners.add(l);
        return () => listeners.delete(l);
      },
    };
  }, []);
  const { engine } = store;
  const state = useSyncExternalStore(store.subscribe, engine.state);

  const { source, tempo, auditionTempo, derived } = m;
  useEffect(() => {
    engine.update({
      current: source.currentBuffer,
      tempo,
      auditionTempo,
      final: derived.final,
      click,
      countIn,
      hostPlaying: host.hostPlaying,
      nativeAudition: host.nativeAudition,
      raw: source.rawSource,
      songMap: source.songMap,
      kitKey: kit.key,
      padLevels: kit.padLevels,
      playMode: m.auditionMode,
    });
  }, [engine, source.currentBuffer, source.rawSource, source.songMap, tempo, auditionTempo, derived.final, click, countIn, host.hostPlaying, host.nativeAudition, kit.key, kit.padLevels, m.auditionMode]);

  useEffect(() => () => engine.dispose(), [engine]);

  useEffect(() => {
    const onSettings = () => engine.audioSettingsChanged();
    window.addEventListener(AUDIO_SETTINGS_EVENT, onSettings);
    return () => window.removeEventListener(AUDIO_SETTINGS_EVENT, onSettings);
  }, [engine]);

  // Space starts and stops the audition before any other handler sees it, except in fields.
  useEffect(() => {
    if (!host.active) return;
    const onKey = (e: KeyboardEvent) => {
      if (!isSpaceToggle(e)) return;
      e.preventDefault();
      e.stopPropagation();
      engine.toggle(engine.state().lastMode);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [engine, host.active]);

  const { auditionMode, setAuditionMode } = m;
  const play = useCallback(() => engine.toggle(engine.state().playing ?? auditionMode), [engine, auditionMode]);
  const chooseMode = useCallback(
    (mode: AuditionMode) => {
      setAuditionMode(mode);
      engine.chooseMode(mode);
    },
    [engine, setAuditionMode],
  );
  const setMix = useCallback(
    (levels: MixLevels) => {
      setMixState(levels);
      writeMix(levels);
      engine.setMix(levels);
    },
    [engine],
  );

  return useMemo(
    () => ({
      state,
      engine,
      play,
      chooseMode,
      playPad: (voice: VoiceId, velocity: number, record: boolean, played?: boolean, when?: NoteTime) => void engine.playPad(voice, velocity, record, played, when),
      listenSection: (key: string, startBar: number, bars: number) => engine.listenSection(key, startBar, bars),
      setStartMarker: (seconds: number) => engine.setStartMarker(seconds),
      click,
      setClick,
      countIn,
      setCountIn,
      mix,
      setMix,
      recArmed: state.recArmed,
      setRecArmed: (on: boolean) => engine.setRecArmed(on),
    }),
    [state, engine, play, chooseMode, click, countIn, mix, setMix],
  );
}
