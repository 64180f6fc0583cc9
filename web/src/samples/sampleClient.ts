// The page's side of picking and reading user samples: through the native bridge when
// there is one, else through the browser's chooser and the files it hands over.
import { base64ToBytes } from '../formats/base64';
import { MAX_SOURCE_BYTES } from '../formats/decodeAudio';
import { chooseInBrowser, foldersFromChosenFiles, type ChosenFile } from './browserPick';
import { nativeSampleBridge, type PickMode, type SampleBridge } from './sampleBridge';
import { isMemoryPath, sampleFoldersFrom, type SampleFolder } from './sampleFolders';

export type SampleRead = { ok: true; bytes: Uint8Array } | { ok: false; error: string };

/** A native read that has not been answered in this time fails with "timed out". */
export const READ_TIMEOUT_MS = 60_000;

export interface SampleClientDeps {
  bridge: SampleBridge;
  chooseInBrowser(mode: PickMode): Promise<ChosenFile[]>;
  /** The largest file the page takes from the browser; the native reader keeps its own limit. */
  maxBytes?: number;
}

export interface SampleClient {
  /** The picked folders, each with at least one file; empty for a cancelled or superseded pick. */
  pickSamples(mode: PickMode): Promise<SampleFolder[]>;
  /** A sample file's bytes by its path or memory id. */
  readSample(path: string): Promise<SampleRead>;
  /**
   * The audio file the user picks as a source, read whole; null when nothing was picked.
   * `reading` hears the file's name once it is picked, as its read begins.
   */
  openAudioFile(reading?: (name: string) => void): Promise<{ name: string; bytes: Uint8Array } | { error: string } | null>;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null;

function modeOf(mode: unknown): PickMode {
  return mode === 'audio' || mode === 'folder' ? mode : 'files';
}

export function createSampleClient(deps: SampleClientDeps): SampleClient {
  const { bridge } = deps;
  const maxBytes = deps.maxBytes ?? MAX_SOURCE_BYTES;
  let listening = false;
  let pendingPick: ((folders: SampleFolder[]) => void) | null = null;
  const reads = new Map<string, { finish: (r: SampleRead) => void; timer: ReturnType<typeof setTimeout> }>();
  let readNumber = 0;
  const memory = new Map<string, ChosenFile>();
  let memoryNumber = 0;

  function onPicked(payload: unknown) {
    const resolve = pendingPick;
    pendingPick = null;
    if (!resolve) return;
    const folders = sampleFoldersFrom(isRecord(payload) ? payload.folders : undefined);
    resolve(folders.filter((f) => f.files.length > 0));
  }

  function onData(payload: unknown) {
    if (!isRecord(payload) || typeof payload.id !== 'string') return;
    const read = reads.get(payload.id);
    if (!read) return; // timed out or never asked
    reads.delete(payload.id);
    clearTimeout(read.timer);
    const { base64, error } = payload;
    if (typeof base64 !== 'string' || base64 === '') {
      read.finish({ ok: false, error: typeof error === 'string' && error !== '' ? error : 'unreadable' });
      return;
    }
    const bytes = base64ToBytes(base64);
    read.finish(bytes ? { ok: true, bytes } : { ok: false, error: 'undecodable' });
  }

  function listen() {
    if (listening) return;
    listening = true;
    bridge.listen(onPicked, onData);
  }

  async function pickInBrowser(mode: PickMode): Promise<SampleFolder[]> {
    const files = await deps.chooseInBrowser(mode);
    return foldersFromChosenFiles(files, () => ++memoryNumber, (id, file) => memory.set(id, file));
  }

  async function readFromMemory(id: string): Promise<SampleRead> {
    const file = memory.get(id);
    if (!file) return { ok: false, error: 'no longer available' };
    if (file.size > maxBytes) return { ok: false, error: 'too large' };
    try {
      return { ok: true, bytes: new Uint8Array(await file.arrayBuffer()) };
    } catch {
      return { ok: false, error: 'unreadable' }; // moved or deleted since it was chosen
    }
  }

  const client: SampleClient = {
    pickSamples(requested) {
      const mode = modeOf(requested);
      if (!bridge.available()) return pickInBrowser(mode);
      listen();
      // One pick at a time: a new one supersedes the one still waiting, which changes nothing.
      pendingPick?.([]);
      return new Promise((resolve) => {
        pendingPick = resolve;
        bridge.pickSamples(mode);
      });
    },

    readSample(path) {
      if (typeof path !== 'string') return Promise.resolve({ ok: false, error: 'not found' });
      if (isMemoryPath(path)) return readFromMemory(path);
      if (!bridge.available()) return Promise.resolve({ ok: false, error: 'unavailable' });
      listen();
      const id = 's' + ++readNumber;
      return new Promise((resolve) => {
        const timer = setTimeout(() => {
          if (reads.delete(id)) resolve({ ok: false, error: 'timed out' });
        }, READ_TIMEOUT_MS);
        reads.set(id, { finish: resolve, timer });
        bridge.readSample(id, path);
      });
    },

    async openAudioFile(reading) {
      const folders = await client.pickSamples('audio');
      const file = folders[0]?.files[0];
      if (!file) return null;
      // The name keeps its extension: decoders and the source's title use it.
      const name = file.rel.split(/[/\\]/).pop() || file.name;
      reading?.(name);
      const read = await client.readSample(file.path);
      if (!read.ok) return { error: read.error };
      return { name, bytes: read.bytes };
    },
  };
  return client;
}

let pageClient: SampleClient | null = null;

/** The page's one client: its pending pick and reads are shared by every screen. */
export function sampleClient(): SampleClient {
  pageClient ??= createSampleClient({ bridge: nativeSampleBridge(), chooseInBrowser: (mode) => chooseInBrowser(mode) });
  return pageClient;
}
