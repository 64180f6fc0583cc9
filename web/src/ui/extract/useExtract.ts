// The Extract workspace's state: the source, the detection settings and the derived chain.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { decodeAudio } from '../../formats/decodeAudio';
import { estimateTempo } from '../../engine/tempo';
import { analyzeSong } from '../../engine/songMap';
import { displayPeaks } from '../../engine/displayPeaks';
import type { AudioBufferLike } from '../../engine/types';
import { createAnalysisChain } from '../../extract/chain';
import { EMPTY_SOURCE, SourceLoader, type SourceState } from '../../extract/load';
import { defaultDetectSettings, detectorOptions, effectiveTempo, type DetectSettings } from '../../extract/settings';
import { isFileDrag, pickDroppedFile } from '../../extract/drop';
import { songPartBuffer, trimBuffer, type SongPart } from '../../extract/parts';
import { readKitMode, readMidiFold, writeKitMode, writeMidiFold } from '../../shell/settings';
import { currentExportMap } from '../../engine/exportMaps';
import { useExportChoice } from './useExportChoice';
import { useKit } from './useKit';
import type { LoadRequest } from '../../shell/captureImport';
import type { Onset } from '../../engine/types';
import { cycleList, pinnedVoices } from '../../extract/noteOps';
import { useLocalNoteEdits } from '../views/useLocalNoteEdits';

export type Lens = 'pocket' | 'vel' | 'dna' | 'keys' | 'kit';
export type AuditionMode = 'loop' | 'groove' | 'both';

const NOTICE_MS = 6000;

/**
 * `onUserFile` hears of every file of the user's own (dropped or picked) that became the
 * source, so the root stops calling the source a starter loop.
 */
export function useExtract(loadRequest: LoadRequest | null, onUserFile?: () => void) {
  const [source, setSource] = useState<SourceState>(EMPTY_SOURCE);
  const [settings, setSettings] = useState<DetectSettings>(() => defaultDetectSettings(readKitMode()));
  const [feel, setFeel] = useState({ timing: 100, dynamics: 100 });
  const [muteSteps, setMuteSteps] = useState<readonly number[]>([]);
  const [midiFold, setMidiFold] = useState(() => readMidiFold());
  const [exportChoice, setExportChoice] = useExportChoice();
  const exportMap = currentExportMap(exportChoice);
  const kit = useKit();
  const [lens, setLens] = useState<Lens>('kit');
  const [auditionMode, setAuditionMode] = useState<AuditionMode>('loop');
  const [auditionTempo, setAuditionTempo] = useState<number | null>(null);
  const [zoom, setZoom] = useState(1);
  const [dropHighlight, setDropHighlight] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [hover, setHover] = useState<Onset | null>(null);
  // Seconds into the loop where the audition starts; a new source starts at its top.
  const [startMarker, setStartMarker] = useState(0);
  const noteEdits = useLocalNoteEdits();
  const resetNoteEdits = noteEdits.reset;
  const dragDepth = useRef(0);
  const noticeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const showNotice = useCallback((text: string) => {
    setNotice(text);
    if (noticeTimer.current) clearTimeout(noticeTimer.current);
    noticeTimer.current = setTimeout(() => setNotice(null), NOTICE_MS);
  }, []);

  const loader = useMemo(
    () =>
      new SourceLoader(
        {
          decode: (bytes) => decodeAudio(bytes),
          estimateTempo: (b) => estimateTempo(b),
          analyzeSong: (b, bpm) => analyzeSong(b, bpm),
          yieldToLoop: () => new Promise((r) => setTimeout(r, 0)),
          replaceSource: () => {
            setZoom(1);
            setMuteSteps([]);
            resetNoteEdits();
            setHover(null);
            setStartMarker(0);
            setAuditionTempo(null);
          },
          refuse: showNotice,
          logError: (m, e) => console.error(m, e),
        },
        (patch) => setSource((s) => ({ ...s, ...patch })),
      ),
    [showNotice, resetNoteEdits],
  );

  const loadSource = useCallback(
    (name: string, data: ArrayBuffer | AudioBufferLike, bpm: number | null | undefined, onAccept?: () => void) => loader.load(name, data, bpm, onAccept),
    [loader],
  );
  const userFileHeard = useRef(onUserFile);
  userFileHeard.current = onUserFile;

  // Each new load request id from the root is loaded once.
  const handledId = useRef<number | null>(null);
  useEffect(() => {
    if (!loadRequest || loadRequest.id === handledId.current) return;
    handledId.current = loadRequest.id;
    void loadSource(loadRequest.name, loadRequest.data, loadRequest.bpm ?? null);
  }, [loadRequest, loadSource]);

  const loadFile = useCallback(
    async (file: File) => {
      const picked = pickDroppedFile([file]);
      if ('error' in picked) {
        showNotice(picked.error);
        return;
      }
      let bytes: ArrayBuffer;
      try {
        bytes = await file.arrayBuffer();
      } catch (e) {
        console.error('open audio failed:', e);
        return;
      }
      await loadSource(file.name, bytes, null, () => userFileHeard.current?.());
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
    return () => {
      for (const t of ['dragend', 'drop', 'dragleave']) window.removeEventListener(t, reset);
    };
  }, []);

  const tempo = effectiveTempo(source.bpmOverride);
  const options = useMemo(() => detectorOptions(settings), [settings]);
  const chain = useMemo(() => createAnalysisChain(), []);
  const edits = useMemo(() => ({ ...noteEdits.edits, muteSteps }), [noteEdits.edits, muteSteps]);
  const derived = chain({
    buffer: source.currentBuffer,
    tempo,
    gridDiv: settings.gridDiv,
    options,
    edits,
    feelTiming: feel.timing,
    feelDynamics: feel.dynamics,
  });
  noteEdits.context.current = { analysis: derived.analysis, cycle: cycleList(settings.kit, exportChoice) };
  const noteEditMaps = noteEdits.edits;
  const pins = useMemo(() => pinnedVoices(derived.muted?.onsets ?? [], noteEditMaps, derived.analysis), [derived.muted, noteEditMaps, derived.analysis]);

  const zoomedPeaks = useMemo(
    () => (source.currentBuffer && zoom > 1 ? displayPeaks(source.currentBuffer, Math.floor(720 * zoom + 0.5)) : null),
    [source.currentBuffer, zoom],
  );

  // Each change applies to the settings as they are by then, so several changes in one
  // batch (or from a drag that began renders ago) all hold.
  const updateSettings = useCallback((next: (s: DetectSettings) => DetectSettings) => setSettings(next), []);

  const clearDetectionEdits = noteEdits.clearDetection;
  const settingsBefore = useRef(settings);
  useEffect(() => {
    const before = settingsBefore.current;
    settingsBefore.current = settings;
    if (settings.kit !== before.kit) writeKitMode(settings.kit);
    // A new grid or a new set of hits leaves the muted steps meaningless.
    if (settings.gridDiv !== before.gridDiv || settings.sensitivity !== before.sensitivity) setMuteSteps((m) => (m.length > 0 ? [] : m));
    // A new sensitivity is a new set of hits: edits that name detected hits name nothing now.
    if (settings.sensitivity !== before.sensitivity) clearDetectionEdits();
  }, [settings, clearDetectionEdits]);

  const toggleMidiFold = useCallback(() => {
    setMidiFold((f) => {
      writeMidiFold(!f);
      return !f;
    });
  }, []);

  const setTrimMode = useCallback((on: boolean) => {
    setSource((s) => {
      if (!on) return { ...s, trimMode: false };
      if (!s.rawSource) return s;
      return { ...s, trimMode: true, trimSelection: s.trimSelection ?? { a: 0, b: s.rawSource.duration } };
    });
  }, []);

  const openSongPart = useCallback((part: SongPart) => {
    setSource((s) => {
      if (!s.rawSource || !s.songMap) return s;
      return { ...s, currentBuffer: songPartBuffer(s.rawSource, s.songMap, part), trimSelection: null, trimMode: false, openSongPart: part, songMapShown: false };
    });
    setZoom(1);
  }, []);

  const backToSongMap = useCallback(() => {
    setSource((s) => ({ ...s, trimMode: false, currentBuffer: null, songMapShown: true }));
  }, []);

  const applyTrim = useCallback(() => {
    setSource((s) => {
      if (!s.rawSource) return s;
      const b = trimBuffer(s.rawSource, s.trimSelection);
      if (!b) return s;
      return { ...s, currentBuffer: b, trimMode: false, openSongPart: s.songMap ? { kind: 'custom' } : s.openSongPart };
    });
    setZoom(1);
  }, []);

  return {
    ...noteEdits.ops,
    hover,
    setHover,
    pinnedVoices: pins,
    startMarker,
    setStartMarker,
    openSongPart,
    backToSongMap,
    applyTrim,
    source,
    setSource,
    settings,
    updateSettings,
    feel,
    setFeel,
    muteSteps,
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
    loadFile,
    dragHandlers,
    setTrimMode,
  };
}

export type ExtractModel = ReturnType<typeof useExtract>;
