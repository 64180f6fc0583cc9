// The Extract workspace's state: the source, the detection settings, the edits with their
// undo history and the derived chain. The state is one record changed by the named actions
// of extract/workspace; this hook runs what takes time (loads) or needs the page (keys,
// storage, the root's callbacks) around it.
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from 'react';
import { decodeAudio } from '../../formats/decodeAudio';
import { displayPeaks } from '../../engine/displayPeaks';
import type { AudioBufferLike, Onset, VoiceId } from '../../engine/types';
import { createAnalysisChain } from '../../extract/chain';
import { createEngineRunner } from '../../extract/engineClient';
import { pageSpareCopier } from '../../extract/spareCopier';
import { useEngineAnalysis } from './useEngineAnalysis';
import { SourceLoader, type SourceState } from '../../extract/load';
import { defaultDetectSettings, detectorOptions, effectiveTempo, type DetectSettings } from '../../extract/settings';
import { isFileDrag, listenFileDrag, pickDroppedFile } from '../../extract/drop';
import { songPartBuffer, trimBuffer, type SongPart } from '../../extract/parts';
import { editStateObject, madeOnLoop, readEditState, resolveSavedEdits, type EditStateObject } from '../../extract/editState';
import { sessionAvailability } from '../../extract/editSession';
import type { EditMaps } from '../../extract/editMaps';
import {
  addNote,
  cycleList,
  cycleVoice,
  moveNote,
  nudgeNote,
  pinnedVoices,
  removeNote,
  removeVoices,
  setVelocity,
  toggleStep,
  type EditContext,
} from '../../extract/noteOps';
import { stepSummary } from '../../extract/grooveDna';
import { editStateSettled, initialWorkspace, workspaceReducer, type Feel } from '../../extract/workspace';
import { readExportChoice, readKitMode, readMidiFold, writeExportChoice, writeKitMode, writeMidiFold } from '../../shell/settings';
import { exportChoiceOf, EXPORT_CHOICE_IDS } from '../../extract/exportChoice';
import { useKit } from './useKit';
import { useLatest } from '../controls/useLatest';
import { useSettledWhilePressed } from '../controls/useSettledWhilePressed';
import type { AuditionModel } from './useAudition';
import { currentExportMap } from '../../engine/exportMaps';
import type { LoadRequest } from '../../shell/captureImport';
import type { SourceAudio } from '../../shell/sourceUpload';
import { onHistoryCommand, publishHistory } from '../../shell/historyEvents';
import { historyShortcut } from '../../shell/historyShortcuts';

export type Lens = 'pocket' | 'vel' | 'dna' | 'keys' | 'kit';
export type AuditionMode = 'loop' | 'groove' | 'both';

/** Saved or curated edits for the load request of the same id. */
export type RestoreState = { id: number } & Record<string, unknown>;

/** What the workspace exchanges with the root about the host project. */
export interface ExtractSessionIO {
  restoreState?: RestoreState | null;
  /** The workspace tab is shown: the undo keys and commands act only then. */
  active?: boolean;
  onEditState?(state: EditStateObject): void;
  onSourceAudio?(source: SourceAudio): void;
}

const NOTICE_MS = 6000;

const now = () => performance.now();

/**
 * `onUserFile` hears of every file of the user's own (dropped or picked) that became the
 * source, so the root stops calling the source a starter loop.
 */
export function useExtract(loadRequest: LoadRequest | null, onUserFile?: () => void, io: ExtractSessionIO = {}) {
  const [state, dispatch] = useReducer(workspaceReducer, undefined, () =>
    initialWorkspace(defaultDetectSettings(readKitMode()), readExportChoice(EXPORT_CHOICE_IDS)),
  );
  const { source, session, feel, zoom } = state;
  const { settings, edits } = session;
  const [midiFold, setMidiFold] = useState(() => readMidiFold());
  const exportChoice = state.mapId;
  const exportMap = currentExportMap(exportChoice);
  const kit = useKit();
  const [lens, setLens] = useState<Lens>('kit');
  const [auditionMode, setAuditionMode] = useState<AuditionMode>('loop');
  const [auditionTempo, setAuditionTempo] = useState<number | null>(null);
  const [dropHighlight, setDropHighlight] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [hover, setHover] = useState<Onset | null>(null);
  const dragDepth = useRef(0);
  const noticeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const active = io.active ?? true;

  // Read by callbacks that run after awaits or from window listeners.
  const stateRef = useRef(state);
  stateRef.current = state;
  const ioRef = useRef(io);
  ioRef.current = io;
  const userFileHeard = useRef(onUserFile);
  userFileHeard.current = onUserFile;
  // The load request of the newest load; the loader uploads only for the newest one.
  const loadingRequestId = useRef<number | null>(null);

  const showNotice = useCallback((text: string) => {
    setNotice(text);
    if (noticeTimer.current) clearTimeout(noticeTimer.current);
    noticeTimer.current = setTimeout(() => setNotice(null), NOTICE_MS);
  }, []);

  // The engine's long jobs run in a worker; it goes when the workspace does.
  const runner = useMemo(() => createEngineRunner(), []);
  useEffect(() => () => runner.dispose(), [runner]);

  const upload = useCallback(
    (name: string, buffer: AudioBufferLike, bpm: number | null, requestId: number | null, untouched: boolean) => {
      ioRef.current.onSourceAudio?.({ name, bpm, requestId, untouched, wav: () => runner.wavBase64(buffer) });
    },
    [runner],
  );

  const loader = useMemo(
    () =>
      new SourceLoader(
        {
          decode: (bytes) => decodeAudio(bytes, undefined, bytes instanceof Blob ? pageSpareCopier : undefined),
          estimateTempo: (b) => runner.estimateTempo(b),
          analyzeSong: (b, bpm) => runner.analyzeSong(b, bpm),
          yieldToLoop: () => new Promise((r) => setTimeout(r, 0)),
          uploadSource: (name, buffer, bpm) => upload(name, buffer, bpm, loadingRequestId.current, true),
          replaceSource: () => {
            setHover(null);
            setAuditionTempo(null);
          },
          refuse: showNotice,
          settled: () => runner.releaseLoad(),
          logError: (m, e) => console.error(m, e),
        },
        (patch) => dispatch({ type: 'loadProgress', patch }),
      ),
    [showNotice, upload, runner],
  );

  /** Loads a source; `requestId` names the root's load request, none for the user's own file. */
  const startLoad = useCallback(
    async (name: string, data: ArrayBuffer | Blob | AudioBufferLike, bpm: number | null | undefined, requestId: number | null, onAccept?: () => void) => {
      loadingRequestId.current = requestId;
      let tookOver = false;
      const newest = await loader.load(
        name,
        data,
        bpm,
        () => {
          tookOver = true;
          dispatch({ type: 'loadTakesOver', requestId });
          onAccept?.();
        },
        // Edits wait for this audio as it was when they were made: a song map would hide it.
        // A project saved on the song's map made none, and opens on the map again.
        () => {
          const p = stateRef.current.pending;
          return requestId !== null && p?.id === requestId && madeOnLoop(p.edits);
        },
      );
      if (newest && !tookOver) dispatch({ type: 'loadRefused', requestId });
      return newest;
    },
    [loader],
  );

  /** A picked file is read before it loads; the answer says that no load follows. */
  const readingFile = useCallback((name: string) => loader.reading(name), [loader]);

  const loadSource = useCallback(
    (name: string, data: ArrayBuffer | Blob | AudioBufferLike, bpm: number | null | undefined, onAccept?: () => void) => startLoad(name, data, bpm, null, onAccept),
    [startLoad],
  );

  // A restore state is taken before the load of the same id starts, so that the load knows
  // its edits wait for it. Each new load request id from the root is loaded once.
  const handledId = useRef<number | null>(null);
  const handledRestore = useRef<RestoreState | null>(null);
  const restoreState = io.restoreState ?? null;
  useEffect(() => {
    if (restoreState && restoreState !== handledRestore.current) {
      handledRestore.current = restoreState;
      const parsed = readEditState(restoreState);
      if (parsed) dispatch({ type: 'restore', id: restoreState.id, state: parsed, nowMs: now() });
    }
    if (!loadRequest || loadRequest.id === handledId.current) return;
    handledId.current = loadRequest.id;
    void startLoad(loadRequest.name, loadRequest.data, loadRequest.bpm ?? null, loadRequest.id);
  }, [loadRequest, restoreState, startLoad]);

  const loadFile = useCallback(
    async (file: File) => {
      const picked = pickDroppedFile([file]);
      if ('error' in picked) {
        showNotice(picked.error);
        return;
      }
      // The file itself goes to the decoder, whose copy of it is made away from the page.
      await loadSource(file.name, file, null, () => userFileHeard.current?.());
    },
    [loadSource, showNotice],
  );

  const dropSource = useCallback(
    (e: React.DragEvent) => {
      e.preventDefault();
      dragDepth.current = 0;
      setDropHighlight(false);
      const picked = pickDroppedFile(e.dataTransfer?.files);
      if ('error' in picked) {
        showNotice(picked.error);
        return;
      }
      void loadFile(picked.file);
    },
    [loadFile, showNotice],
  );

  const dragHandlers = useMemo(
    () => ({
      onDragEnter: (e: React.DragEvent) => {
        if (!isFileDrag(e.dataTransfer?.types)) return;
        e.preventDefault();
        dragDepth.current += 1;
        setDropHighlight(true);
      },
      onDragOver: (e: React.DragEvent) => {
        if (isFileDrag(e.dataTransfer?.types)) e.preventDefault();
      },
      onDragLeave: (e: React.DragEvent) => {
        if (!isFileDrag(e.dataTransfer?.types)) return;
        dragDepth.current = Math.max(0, dragDepth.current - 1);
        if (dragDepth.current === 0) setDropHighlight(false);
      },
      onDrop: dropSource,
    }),
    [dropSource],
  );

  // A drag that ends anywhere, or leaves the window, resets the highlight.
  useEffect(() => {
    const reset = (e: Event) => {
      if (e.type === 'dragleave' && (e as DragEvent).relatedTarget) return;
      dragDepth.current = 0;
      setDropHighlight(false);
    };
    for (const t of ['dragend', 'drop', 'dragleave']) window.addEventListener(t, reset);
    // In the editor a drag from the desktop is heard of from the native side.
    const stopFileDrag = listenFileDrag(window, (over) => {
      dragDepth.current = 0;
      setDropHighlight(over);
    });
    return () => {
      for (const t of ['dragend', 'drop', 'dragleave']) window.removeEventListener(t, reset);
      stopFileDrag();
    };
  }, []);

  const tempo = effectiveTempo(source.bpmOverride);
  const options = useMemo(() => detectorOptions(settings), [settings]);
  const chain = useMemo(() => createAnalysisChain(), []);
  const engineAnalysis = useEngineAnalysis(runner, source.currentBuffer, tempo, settings.gridDiv, options);
  const derived = chain({
    analysis: engineAnalysis.analysis,
    buffer: source.currentBuffer,
    tempo,
    gridDiv: settings.gridDiv,
    options,
    edits,
    feelTiming: feel.timing,
    feelDynamics: feel.dynamics,
  });
  const analysisRef = useRef(derived.analysis);
  analysisRef.current = derived.analysis;

  // Restored edits name hits of the detection that the restored settings give this buffer;
  // they are resolved against it before anything is drawn or handed on.
  useLayoutEffect(() => {
    const p = state.pending;
    if (!p || !p.buffer || p.buffer !== source.currentBuffer || !derived.analysis || !engineAnalysis.current) return;
    dispatch({ type: 'restoredEditsResolved', buffer: p.buffer, edits: resolveSavedEdits(p.edits, derived.analysis) });
  }, [state.pending, source.currentBuffer, derived.analysis, engineAnalysis.current]);

  const zoomedPeaks = useMemo(
    () => (source.currentBuffer && zoom > 1 ? displayPeaks(source.currentBuffer, Math.floor(720 * zoom + 0.5)) : null),
    [source.currentBuffer, zoom],
  );

  // Each change applies to the settings as they are by then, so several changes in one
  // batch (or from a drag that began renders ago) all hold.
  const updateSettings = useCallback((next: (s: DetectSettings) => DetectSettings) => dispatch({ type: 'changeSettings', update: next, nowMs: now() }), []);

  const kitBefore = useRef(settings.kit);
  useEffect(() => {
    if (settings.kit !== kitBefore.current) writeKitMode(settings.kit);
    kitBefore.current = settings.kit;
  }, [settings.kit]);

  // The export choice is stored however it changed: the user's pick, or a restored project's.
  const exportChoiceBefore = useRef(exportChoice);
  useEffect(() => {
    if (exportChoice !== exportChoiceBefore.current) writeExportChoice(exportChoice);
    exportChoiceBefore.current = exportChoice;
  }, [exportChoice]);

  const toggleMidiFold = useCallback(() => {
    setMidiFold((f) => {
      writeMidiFold(!f);
      return !f;
    });
  }, []);

  const setTrimMode = useCallback((on: boolean) => dispatch({ type: 'setTrimMode', on }), []);
  const setTrimSelection = useCallback((selection: { a: number; b: number } | null) => dispatch({ type: 'setTrimSelection', selection }), []);
  const setSourceTempo = useCallback((bpm: number | null) => dispatch({ type: 'setSourceTempo', bpm }), []);
  const setZoom = useCallback((z: number) => dispatch({ type: 'setZoom', zoom: z }), []);
  const setFeel = useCallback((next: Feel | ((f: Feel) => Feel)) => dispatch({ type: 'setFeel', update: typeof next === 'function' ? next : () => next }), []);
  // A restored edit state or a stale select value may name a map that no longer exists.
  const setExportChoice = useCallback((id: unknown) => dispatch({ type: 'setMapId', mapId: exportChoiceOf(id) }), []);
  /** Kept for views that patch the source directly; the workspace's rules still apply. */
  const setSource = useCallback(
    (update: (s: SourceState) => SourceState) => dispatch({ type: 'loadProgress', patch: update(stateRef.current.source) }),
    [],
  );

  // A part or a trim is new audio for the project: it goes up as it is, under the source's name.
  const uploadCurrent = useCallback(
    (buffer: AudioBufferLike) => {
      const s = stateRef.current;
      if (s.source.sourceName === null) return;
      upload(s.source.sourceName, buffer, s.source.bpmOverride, s.loadedRequestId, buffer === s.source.rawSource);
    },
    [upload],
  );

  const openSongPart = useCallback(
    (part: SongPart) => {
      const s = stateRef.current.source;
      if (!s.rawSource || !s.songMap) return;
      const buffer = songPartBuffer(s.rawSource, s.songMap, part);
      dispatch({ type: 'openSongPart', part, buffer });
      uploadCurrent(buffer);
    },
    [uploadCurrent],
  );

  // The project keeps what is shown: the whole song again, so that it reopens on the map.
  const backToSongMap = useCallback(() => {
    const s = stateRef.current.source;
    dispatch({ type: 'backToSongMap' });
    if (s.rawSource && s.songMap) uploadCurrent(s.rawSource);
  }, [uploadCurrent]);

  const applyTrim = useCallback(() => {
    const s = stateRef.current.source;
    if (!s.rawSource) return;
    const buffer = trimBuffer(s.rawSource, s.trimSelection);
    if (!buffer) return;
    dispatch({ type: 'applyTrim', buffer });
    uploadCurrent(buffer);
  }, [uploadCurrent]);

  // The note operations of the views, each one step of the edit history.
  const kitMode = settings.kit;
  const cycle = useMemo(() => cycleList(kitMode, exportChoice), [kitMode, exportChoice]);
  const cycleRef = useRef(cycle);
  cycleRef.current = cycle;
  const edit = useCallback((op: (e: EditMaps, ctx: EditContext) => EditMaps) => {
    const analysis = analysisRef.current;
    const cycleNow = cycleRef.current;
    dispatch({ type: 'editNotes', op: (e, nextAddedId) => op(e, { analysis, cycle: cycleNow, nextAddedId }), nowMs: now() });
  }, []);
  const noteOps = useMemo(
    () => ({
      cycleVoice: (o: Onset) => edit((e, c) => cycleVoice(e, c, o)),
      setVelocity: (o: Onset, v: number) => edit((e, c) => setVelocity(e, c, o, v)),
      moveNote: (o: Onset, timeSec: number, voice?: VoiceId, fromVoice?: VoiceId) => edit((e, c) => moveNote(e, c, o, timeSec, voice, fromVoice)),
      nudgeNote: (o: Onset, ms: number) => edit((e, c) => nudgeNote(e, c, o, ms)),
      removeNote: (o: Onset) => edit((e, c) => removeNote(e, c, o)),
      removeVoices: (o: Onset, voices: readonly VoiceId[]) => edit((e, c) => removeVoices(e, c, o, voices)),
      addNote: (timeSec: number, voice: VoiceId, velocity?: number) => edit((e, c) => addNote(e, c, timeSec, voice, velocity)),
      toggleStep: (step: number) => edit((e) => toggleStep(e, step)),
      resetEdits: () => dispatch({ type: 'resetEdits', nowMs: now() }),
      undo: () => dispatch({ type: 'undo' }),
      redo: () => dispatch({ type: 'redo' }),
    }),
    [edit],
  );

  // Undo and redo: the page-wide availability, the menu's commands and the keys.
  const availability = sessionAvailability(session);
  useEffect(() => publishHistory(window, availability), [availability.canUndo, availability.canRedo]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      const command = historyShortcut(e);
      if (!command) return;
      e.preventDefault();
      dispatch({ type: command });
    };
    window.addEventListener('keydown', onKey);
    const stop = onHistoryCommand(window, (command) => dispatch({ type: command }));
    return () => {
      window.removeEventListener('keydown', onKey);
      stop();
    };
  }, [active]);

  // The edit state goes to the root after every change and for every new buffer; never while
  // restored edits still wait, which would overwrite the project's with none.
  const editState = useMemo(
    () =>
      editStateObject(
        {
          sensitivity: settings.sensitivity,
          gridDiv: settings.gridDiv,
          gains: settings.gains,
          layered: settings.layered,
          mapId: exportChoice,
          bpmOverride: source.bpmOverride,
          feelTiming: feel.timing,
          feelDynamics: feel.dynamics,
        },
        edits,
        derived.analysis,
      ),
    [settings.sensitivity, settings.gridDiv, settings.gains, settings.layered, exportChoice, source.bpmOverride, feel, edits, derived.analysis],
  );
  // A drag changes the edit state on every move; the project hears it once the drag settles
  // (on release at the latest), held together with the buffer it was made on. Restored edits
  // still waiting count as nothing to send, even when they land during a press.
  const settled = editStateSettled(state);
  const held = useSettledWhilePressed(
    useMemo(() => (settled ? { editState, buffer: source.currentBuffer } : null), [settled, editState, source.currentBuffer]),
  );
  const heldText = useMemo(() => (held ? JSON.stringify(held.editState) : null), [held]);
  const heldRef = useRef(held);
  heldRef.current = held;
  useEffect(() => {
    if (heldRef.current) ioRef.current.onEditState?.(heldRef.current.editState);
  }, [heldText, held?.buffer]);
  // A page closed in the middle of a drag, or right after one, still leaves its last edit with
  // the project; the root sends only what it has not sent yet.
  const latestEdit = useLatest({ editState, settled });
  useEffect(() => {
    const flush = () => {
      if (latestEdit.current.settled) ioRef.current.onEditState?.(latestEdit.current.editState);
    };
    const hidden = () => {
      if (document.visibilityState === 'hidden') flush();
    };
    window.addEventListener('pagehide', flush);
    document.addEventListener('visibilitychange', hidden);
    return () => {
      window.removeEventListener('pagehide', flush);
      document.removeEventListener('visibilitychange', hidden);
    };
  }, [latestEdit]);

  // A new buffer waits for its first analysis as a load does.
  const shownSource = useMemo(() => (engineAnalysis.waiting && !source.busy ? { ...source, busy: true } : source), [source, engineAnalysis.waiting]);
  const pins = useMemo(() => pinnedVoices(derived.muted?.onsets ?? [], edits, derived.analysis), [derived.muted, edits, derived.analysis]);
  const steps = useMemo(() => (derived.edited ? stepSummary(derived.edited, settings.gridDiv) : null), [derived.edited, settings.gridDiv]);

  return {
    hover,
    setHover,
    openSongPart,
    backToSongMap,
    applyTrim,
    source: shownSource,
    /** The shown hits are of earlier settings while the newest are analysed. */
    analysisPending: !engineAnalysis.current,
    /** Where the hits were found: in the analysis worker, or on the page where none can start. */
    analysedIn: runner.analysesInWorker ? ('worker' as const) : ('page' as const),
    setSource,
    setSourceTempo,
    setTrimSelection,
    settings,
    updateSettings,
    feel,
    setFeel,
    edits,
    muteSteps: edits.muteSteps,
    pinnedVoices: pins,
    stepSummary: steps,
    canUndo: availability.canUndo,
    canRedo: availability.canRedo,
    ...noteOps,
    editState,
    midiFold,
    toggleMidiFold,
    exportChoice,
    setExportChoice,
    exportMap,
    kit,
    lens,
    setLens,
    auditionMode,
    setAuditionMode,
    auditionTempo,
    setAuditionTempo,
    zoom,
    setZoom,
    zoomedPeaks,
    dropHighlight,
    notice,
    showNotice,
    tempo,
    derived,
    loadSource,
    readingFile,
    loadFile,
    dragHandlers,
    setTrimMode,
  };
}

/** The workspace's model: its state, and the audition that plays it. */
export type ExtractModel = ReturnType<typeof useExtract> & { audition: AuditionModel };
