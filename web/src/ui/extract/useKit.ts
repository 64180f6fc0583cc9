// The workspace's kit: the selection and custom pads, the pad levels, the catalogue of
// single hits, and the current kit resolved into one buffer per voice.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { VoiceId } from '../../engine/types';
import { decodeAudio } from '../../formats/decodeAudio';
import { ARTIST_SLUGS, CUSTOM_KIT_ID, DEFAULT_KIT_ID } from '../../kit/builtInKits';
import { createCatalogueLoader, type CatalogueEntry } from '../../kit/catalogue';
import { kitName } from '../../kit/kitView';
import { setPadLevel as withPadLevel, type PadLevels } from '../../kit/padLevels';
import {
  abSwitch as switchBack,
  assignShot,
  fillFromFolder as withFolderFill,
  fillFromPack as withPackFill,
  NO_USER_SAMPLES,
  randomKit as withRandomKit,
  selectKit as withKit,
  selectSavedKit as withSavedKit,
  saveKit as withSavedAs,
  shuffleUnlocked as withShuffle,
  stepPad,
  toggleLock as withLockToggled,
  type KitState,
  type UserSamples,
} from '../../kit/padOps';
import { createKitResolver, fetchBytes, kitAddresses, kitCacheKey, type KitBuffers } from '../../kit/resolveKit';
import { group } from '../../samples/classify';
import { sampleClient } from '../../samples/sampleClient';
import type { PickMode } from '../../samples/sampleBridge';
import { mergePickedFolders, removeSampleFolder, type SampleFolder } from '../../samples/sampleFolders';
import type { Shot } from '../../shell/settings';
import { createPreviewPlayer } from '../../kit/previewPlayer';
import {
  readKitId,
  readKitPads,
  readPadKits,
  readPadLevels,
  readSampleFolders,
  writeKitId,
  writeKitPads,
  writePadKits,
  writePadLevels,
  writeSampleFolders,
} from '../../shell/settings';

export interface KitModel {
  state: KitState;
  /** "Custom kit", the artist kit's label, or "Kit". */
  name: string;
  /** Changes exactly when the resolved kit would: the kit id, and the custom pads' sounds. */
  key: string;
  /** The current kit, resolved (cached by its key). */
  resolve(): Promise<KitBuffers>;
  padLevels: PadLevels;
  /** A level of 0 dB or none removes the pad's entry. */
  setPadLevel(voice: string, db: number | null): void;
  selectKit(id: string): void;
  selectSavedKit(name: string): void;
  abSwitch(): void;
  randomKit(): void;
  shuffleUnlocked(): void;
  /** The pad the KIT EDITOR is open on, or none. */
  editorTarget: VoiceId | null;
  openEditor(voice: VoiceId): void;
  closeEditor(): void;
  /** The catalogue of single hits once loaded, else null. */
  catalogue: readonly CatalogueEntry[] | null;
  assign(voice: VoiceId, shot: Shot): void;
  step(voice: VoiceId, direction: -1 | 1): void;
  toggleLock(voice: VoiceId): void;
  fillFromPack(slug: string): void;
  fillFromFolder(path: string): void;
  /** False when the browser refused to store it (its storage is full); the kit is saved for this session. */
  saveKit(name: string): boolean;
  folders: readonly SampleFolder[];
  addSamples(mode: PickMode): void;
  removeFolder(path: string): void;
  /** The address being previewed, or none. */
  previewing: string | null;
  preview(address: string): void;
  /** A storage failure the user should hear about, or none. */
  storageNote: string | null;
}

export const KIT_NOT_STORED = 'The kit is saved for this session only — the browser’s storage is full';
export const FOLDERS_NOT_STORED = 'Your sample folders are kept for this session only — the browser’s storage is full';

function initialKit(): KitState {
  return { kitId: readKitId(ARTIST_SLUGS), previousKitId: DEFAULT_KIT_ID, pads: readKitPads(), saved: readPadKits() };
}

/** The sample folders, their files grouped onto the voices by name. */
function userSamplesOf(folders: readonly SampleFolder[]): UserSamples {
  if (folders.length === 0) return NO_USER_SAMPLES;
  const grouped = new Map(folders.map((f) => [f.path, group(f.files)]));
  return { folders, filesFor: (folder, voice) => grouped.get(folder.path)?.[voice] ?? [] };
}

async function readUserSample(path: string): Promise<Uint8Array> {
  const read = await sampleClient().readSample(path);
  if (!read.ok) throw new Error(read.error);
  return read.bytes;
}

export function useKit(): KitModel {
  const [state, setState] = useState<KitState>(initialKit);
  const [padLevels, setPadLevels] = useState<PadLevels>(() => readPadLevels());
  const [catalogue, setCatalogue] = useState<readonly CatalogueEntry[] | null>(null);
  const [editorTarget, setEditorTarget] = useState<VoiceId | null>(null);
  const [folders, setFolders] = useState<readonly SampleFolder[]>(readSampleFolders);
  const user = useMemo(() => userSamplesOf(folders), [folders]);
  const [previewing, setPreviewing] = useState<string | null>(null);
  const [storageNote, setStorageNote] = useState<string | null>(null);

  const loader = useMemo(() => createCatalogueLoader(undefined, (list) => setCatalogue(list)), []);
  const resolver = useMemo(
    () => createKitResolver({ fetchBytes, readUserSample, decode: (bytes) => decodeAudio(bytes) }, loader),
    [loader],
  );
  const player = useMemo(() => createPreviewPlayer((url) => resolver.previewSound(url), setPreviewing), [resolver]);
  // The caches live as long as the workspace.
  useEffect(
    () => () => {
      resolver.clear();
      player.dispose();
    },
    [resolver, player],
  );

  // Loaded at once whatever the kit, so that the kit picker can say what every artist kit
  // plays from the start, also while the custom kit is chosen.
  useEffect(() => {
    void loader.load();
  }, [loader]);

  const live = useRef(state);
  live.current = state;

  // Written together after every change of either; the first render only read them.
  const stored = useRef({ kitId: state.kitId, pads: state.pads, saved: state.saved });
  useEffect(() => {
    const was = stored.current;
    if (state.kitId !== was.kitId || state.pads !== was.pads) {
      writeKitId(state.kitId);
      writeKitPads(state.pads);
    }
    if (state.saved !== was.saved) writePadKits(state.saved);
    stored.current = { kitId: state.kitId, pads: state.pads, saved: state.saved };
  }, [state.kitId, state.pads, state.saved]);

  const setPadLevel = useCallback((voice: string, db: number | null) => {
    setPadLevels((levels) => {
      const next = withPadLevel(levels, voice as VoiceId, db);
      writePadLevels(next);
      return next;
    });
  }, []);

  const selectKit = useCallback(
    (id: string) => {
      setState((s) => withKit(s, id));
      if (id === CUSTOM_KIT_ID) void loader.load();
    },
    [loader],
  );
  const selectSavedKit = useCallback((name: string) => setState((s) => withSavedKit(s, name)), []);
  const abSwitch = useCallback(() => setState((s) => switchBack(s)), []);
  const randomKit = useCallback(() => {
    void loader.load().then((list) => setState((s) => withRandomKit(s, list)));
  }, [loader]);
  const shuffleUnlocked = useCallback(() => {
    void loader.load().then((list) => setState((s) => withShuffle(s, list, user)));
  }, [loader, user]);
  const openEditor = useCallback(
    (voice: VoiceId) => {
      setEditorTarget(voice);
      void loader.load();
    },
    [loader],
  );
  const closeEditor = useCallback(() => setEditorTarget(null), []);

  const assign = useCallback(
    (voice: VoiceId, shot: Shot) => {
      setState((s) => assignShot(s, loader.loaded(), voice, shot));
      player.previewUnlessPlaying(shot.url);
    },
    [loader, player],
  );
  const step = useCallback(
    (voice: VoiceId, direction: -1 | 1) => {
      void loader.load().then((list) => {
        const result = stepPad(live.current, list, user, voice, direction);
        if ('openEditor' in result) {
          setEditorTarget(result.openEditor);
          return;
        }
        live.current = result.state;
        setState(result.state);
        player.previewUnlessPlaying(result.preview.url);
      });
    },
    [loader, user, player],
  );
  const toggleLock = useCallback((voice: VoiceId) => setState((s) => withLockToggled(s, loader.loaded(), voice)), [loader]);
  const fillFromPack = useCallback((slug: string) => setState((s) => withPackFill(s, loader.loaded() ?? [], slug)), [loader]);
  const fillFromFolder = useCallback((path: string) => setState((s) => withFolderFill(s, loader.loaded(), user, path)), [loader, user]);
  const saveKit = useCallback((name: string) => {
    const next = withSavedAs(live.current, name);
    // Written here, not by the storage effect, so that a full storage is told to the user.
    const kept = writePadKits(next.saved);
    stored.current = { ...stored.current, saved: next.saved };
    live.current = next;
    setState(next);
    setStorageNote(kept ? null : KIT_NOT_STORED);
    return kept;
  }, []);
  const liveFolders = useRef(folders);
  const changeFolders = useCallback((change: (f: readonly SampleFolder[]) => SampleFolder[]) => {
    const next = change(liveFolders.current);
    liveFolders.current = next;
    setFolders(next);
    setStorageNote(writeSampleFolders(next) ? null : FOLDERS_NOT_STORED);
  }, []);
  const addSamples = useCallback(
    (mode: PickMode) => {
      void sampleClient()
        .pickSamples(mode)
        .then((picked) => {
          if (picked.length > 0) changeFolders((current) => mergePickedFolders(current, picked));
        });
    },
    [changeFolders],
  );
  const removeFolder = useCallback((path: string) => changeFolders((current) => removeSampleFolder(current, path)), [changeFolders]);
  const preview = useCallback((address: string) => player.toggle(address), [player]);
  const resolve = useCallback(() => resolver.resolve(live.current.kitId, live.current.pads), [resolver]);

  const key = useMemo(() => kitCacheKey(state.kitId, kitAddresses(state.kitId, state.pads, [])), [state.kitId, state.pads]);

  // One object while nothing in it changes, so that the parts drawn from the kit can skip a redraw.
  return useMemo(
    () => ({
      state,
      name: kitName(state.kitId),
      key,
      resolve,
      padLevels,
      setPadLevel,
      selectKit,
      selectSavedKit,
      abSwitch,
      randomKit,
      shuffleUnlocked,
      editorTarget,
      openEditor,
      closeEditor,
      catalogue,
      assign,
      step,
      toggleLock,
      fillFromPack,
      fillFromFolder,
      saveKit,
      folders,
      addSamples,
      removeFolder,
      previewing,
      preview,
      storageNote,
    }),
    [state, key, resolve, padLevels, setPadLevel, selectKit, selectSavedKit, abSwitch, randomKit, shuffleUnlocked, editorTarget, openEditor, closeEditor, catalogue, assign, step, toggleLock, fillFromPack, fillFromFolder, saveKit, folders, addSamples, removeFolder, previewing, preview, storageNote],
  );
}
